// SPDX-License-Identifier: MIT
// The version resource of each shipped Windows file, read back under Wine through the version
// library as the file's properties read it: the project's version and the commit it was built
// from (which `panelhost.exe --version` names too), a description, the licence.
#include <map>
#include <sstream>

#include "tests/wine/wine_fixture.h"

namespace wine_test {
namespace {

// Runs a reader program under Wine on each listed file of the Windows build and checks the
// key=value lines it prints. A row of the table makes one test: path finds the file, name labels
// the test, and fileType is the text expected for fixed.type. ReadLines turns the output into a
// map, from which the checks look up their keys.
struct VersionedFile {
  const char* name;
  const char* path;  // in the Windows build
  const char* fileType;
};

std::ostream& operator<<(std::ostream& out, const VersionedFile& file) { return out << file.name; }

// Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". Lines without '=' are
// skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> ReadLines(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (const size_t equals = line.find('='); equals != std::string::npos)
      values[line.substr(0, equals)] = line.substr(equals + 1);
  return values;
}

class VersionResourceTest : public WineTest, public testing::WithParamInterface<VersionedFile> {};

TEST_P(VersionResourceTest, CarriesTheProjectVersionADescriptionAndTheLicence) {
  const std::filesystem::path file = std::filesystem::path(WINDOWS_BUILD_DIR) / GetParam().path;
  const Finished run = RunWine("version", {WINDOWS_VERSION_READER, file.string()}, Work());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  std::map<std::string, std::string> values = ReadLines(run.out);
  const std::string version = PANEL_PROJECT_VERSION;
  EXPECT_EQ(values["FileVersion"], version);
  EXPECT_EQ(values["ProductVersion"], version);
  EXPECT_EQ(values["fixed.file"], version + ".0");
  EXPECT_EQ(values["fixed.product"], version + ".0");
  EXPECT_EQ(values["fixed.type"], GetParam().fileType);
  EXPECT_EQ(values["OriginalFilename"], file.filename().string());
  EXPECT_NE(values["FileDescription"], "");
  EXPECT_TRUE(values["Comments"].starts_with("commit ")) << values["Comments"];
  // panelhost.exe --version names the same version and commit.
  const Finished printed = RunWine("host", {WINDOWS_HOST, "--version"}, Work());
  EXPECT_EQ(printed.out, "panelhost " + version + " (" + values["Comments"] + ")\n");
  EXPECT_EQ(values["LegalCopyright"], "Copyright (c) 2026 the panelhost authors, MIT licence");
}

INSTANTIATE_TEST_SUITE_P(
    Files, VersionResourceTest,
    testing::Values(VersionedFile{"AttitudeDirector", "gauges/Vexo_EADI.gau", "2"},
                    VersionedFile{"ThrottleQuadrant", "gauges/QM_tharsis.throttles.gau", "2"},
                    VersionedFile{"WindowsHost", "panelhost.exe", "1"}),
    [](const testing::TestParamInfo<VersionedFile>& info) { return info.param.name; });

}  // namespace
}  // namespace wine_test
