// SPDX-License-Identifier: MIT
// panelhost.exe under Wine refuses what it cannot run with the file and line and what was wrong,
// exit code 2, as the Linux panelhost does: modules that are not there, not libraries or not
// gauges, and its own real-time verbs misused.
#include <fstream>

#include "tests/wine/wine_fixture.h"

namespace wine_test {
namespace {

struct Refusal {
  const char* name;
  const char* script;  // run from the work folder, which also holds not_a_library.gau
  const char* says;    // a part of what stderr must say
};

std::ostream& operator<<(std::ostream& out, const Refusal& refusal) { return out << refusal.name; }

class RefusalTest : public WineTest, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, ExitsTwoNamingTheLineAndTheFault) {
  std::ofstream(Work() / "not_a_library.gau") << "no code here\n";
  const std::filesystem::path script = WriteScript("refused.panel", GetParam().script);
  const Finished run = RunWine("refused", {WINDOWS_HOST, "run", script.string(), "--json"}, Work());
  EXPECT_EQ(run.exitCode, 2) << run.Describe();
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.Describe();
  EXPECT_EQ(run.out, "") << "no state after a refused script";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RefusalTest,
    testing::Values(
        Refusal{"UnknownGauge", "pass\nload No_Such_Gauge\n",
                "refused.panel:2: no gauge module No_Such_Gauge.gau in"},
        Refusal{"NotALibrary", "load not_a_library.gau\n",
                "not_a_library.gau: cannot open as a library: error "},
        // A module path in a script starts from the script's folder, named after the case.
        Refusal{"MissingModuleFile", "load .\\missing.gau\n", "MissingModuleFile\\missing.gau"},
        Refusal{"SystemLibraryIsNoGauge", "load C:/windows/system32/winmm.dll\n",
                "not a gauge module: it exports no Linkage record"},
        Refusal{"SleepWithoutSeconds", "sleep\n", "refused.panel:1: usage: sleep SECONDS"},
        Refusal{"SleepTooLong", "sleep 1e9\n",
                "refused.panel:1: sleep needs seconds from 0 to 3600, not \"1e9\""},
        Refusal{"PanelFileMissing", "panel .\\no_such\\panel.cfg\n",
                "PanelFileMissing\\no_such\\panel.cfg: cannot read the panel file"},
        Refusal{"WaitOfMorePassesThanALine", "wait 1e18\n",
                "refused.panel:1: 1e+18 seconds are 1.8e+19 passes at 18 a second, more than"},
        Refusal{
            "ModuleNameTooLong",
            "load AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
            "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
            "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
            "AAAAA\n",
            "refused.panel:1: no gauge module AAAA"},
        Refusal{"AwaitNeverSignalled", "load Vexo_EADI\nawait never.signalled 0.2\npass\n",
                "refused.panel:2: never.signalled did not appear within"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

}  // namespace
}  // namespace wine_test
