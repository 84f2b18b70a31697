# SPDX-License-Identifier: MIT
# Writes panelhost's version header: the project version and the commit that `git describe` names
# at build time ("unknown" outside a git checkout). Run with -DSOURCE_DIR, -DVERSION, -DOUTPUT.
execute_process(
  COMMAND git describe --always --dirty --tags
  WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE commit
  RESULT_VARIABLE result
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
if(NOT result EQUAL 0 OR commit STREQUAL "")
  set(commit unknown)
endif()
# Rewritten only when it changes, so that a build at the same commit compiles nothing again.
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT
"// Written by the build: panelhost's version and the commit it was built from.
#pragma once
#define PANEL_VERSION \"${VERSION}\"
#define PANEL_COMMIT \"${commit}\"
#define PANEL_COMMIT_TEXT \"commit ${commit}\"
")
