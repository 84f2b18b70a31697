// SPDX-License-Identifier: MIT
// The INI reader of the Windows build: the calls of inih that the panel reader makes, with the
// behaviour of Debian's inih build (lines of at most INI_MAX_LINE bytes, ';' and '#' starting a
// comment line, ';' after a blank starting an inline comment, '=' or ':' between name and value,
// a byte-order mark skipped, an indented line continuing the value before it, as it stands). Debian
// ships inih as a Linux library only, so the Windows build reads panel files through this one.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define INI_MAX_LINE 200

typedef int (*ini_handler)(void* user, const char* section, const char* name, const char* value);
typedef char* (*ini_reader)(char* str, int num, void* stream);

// Reads lines from `reader` until it returns NULL and hands every name and value, with the
// section it stands in, to `handler`. Returns 0, or the number of the first line it could not
// read (or whose handler returned 0); it reads on to the end either way.
int ini_parse_stream(ini_reader reader, void* stream, ini_handler handler, void* user);

#ifdef __cplusplus
}
#endif
