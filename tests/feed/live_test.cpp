// SPDX-License-Identifier: MIT
// FlightGear itself on loopback: started under Xvfb with our protocol, it must stream records at
// about the requested rate, and a lever dragged in our quadrant must come back in its stream.
// Opt-in (ctest -L live); skipped when fgfs or Xvfb is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "feed_support.h"
#include "host/core/gauge.h"

namespace panel::feed {
namespace {

using namespace panel::test;
using Clock = std::chrono::steady_clock;

bool Installed(const char* program) {
  for (const char* folder : {"/usr/games/", "/usr/bin/"})
    if (access((std::string(folder) + program).c_str(), X_OK) == 0) return true;
  return false;
}

std::string Program(const char* program) {
  for (const char* folder : {"/usr/games/", "/usr/bin/"})
    if (access((std::string(folder) + program).c_str(), X_OK) == 0)
      return std::string(folder) + program;
  return program;
}

// A child process that is ended by its pid when the test is done.
class Child {
 public:
  Child(std::vector<std::string> arguments, const std::filesystem::path& log,
        std::vector<std::pair<std::string, std::string>> environment = {}) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 300; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  pid_t pid_ = -1;
};

TEST(Live, FlightGearStreamsRecordsAndTakesADraggedThrottleBack) {
  if (!Installed("fgfs") || !Installed("Xvfb")) GTEST_SKIP() << "fgfs or Xvfb is not installed";
  TempFolder folder;
  std::filesystem::create_directories(folder.Path() / "terrasync/Protocol");
  // The c172p flies on its own current-engine throttle: our protocol for it sends lever 1 there.
  const std::filesystem::path protocol = kOurProtocol.parent_path() / "panelhost-c172p.xml";
  std::filesystem::copy_file(protocol, folder.Path() / "terrasync/Protocol/panelhost-c172p.xml");
  std::filesystem::create_directories(folder.Path() / "home");

  const std::string display = ":" + std::to_string(90 + getpid() % 9);
  Child xvfb({Program("Xvfb"), display, "-screen", "0", "640x480x24", "-nolisten", "tcp"},
             folder.Path() / "xvfb.log");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const uint16_t outPort = FreePort();
  uint16_t inPort = FreePort();
  while (inPort == outPort) inPort = FreePort();
  Panel panel(TestOptions());
  panel.Load("QM_tharsis.throttles");
  Feed feed({"udp://127.0.0.1:" + std::to_string(outPort), protocol, ReplayClock::Real,
             "udp://127.0.0.1:" + std::to_string(inPort), ""});
  feed.Attach(panel, true);

  const auto start = Clock::now();
  Child fgfs(
      {Program("fgfs"),
       "--disable-gui",
       "--aircraft=c172p",
       "--fdm=jsb",
       "--disable-sound",
       "--disable-terrasync",
       "--disable-real-weather-fetch",
       "--disable-ai-traffic",
       "--disable-fgcom",
       "--airport=BIKF",
       "--runway=10",
       "--offset-distance=6",
       "--altitude=1600",
       "--vc=90",
       "--max-fps=36",
       "--terrasync-dir=" + (folder.Path() / "terrasync").string(),
       "--prop:/sim/rendering/draw-mask/terrain=false",
       "--prop:/sim/rendering/draw-mask/models=false",
       "--prop:/sim/rendering/draw-mask/aircraft=false",
       "--prop:/sim/rendering/draw-mask/clouds=false",
       "--generic=socket,out,18,127.0.0.1," + std::to_string(outPort) + ",udp,panelhost-c172p",
       "--generic=socket,in,18,127.0.0.1," + std::to_string(inPort) + ",udp,panelhost-c172p"},
      folder.Path() / "fgfs.log",
      {{"DISPLAY", display},
       {"DBUS_FATAL_WARNINGS", "0"},
       {"FG_HOME", (folder.Path() / "home").string()}});

  // The first record within two minutes; then wait until the simulation moves (IAS above 0).
  double firstRecord = -1;
  while (Clock::now() - start < std::chrono::seconds(150)) {
    panel.Pass();
    if (firstRecord < 0 && feed.Status().records > 0)
      firstRecord = std::chrono::duration<double>(Clock::now() - start).count();
    if (firstRecord >= 0 && panel.Variables().Value(61) > 1.0) break;
  }
  if (firstRecord < 0) {
    const std::string log = ReadFile(folder.Path() / "fgfs.log");
    FAIL() << "no record from FlightGear; its log ends:\n"
           << log.substr(log.size() - std::min<size_t>(log.size(), 3000));
  }
  std::printf("first record after %.1f s\n", firstRecord);

  // The record rate over five seconds of live data.
  const uint64_t before = feed.Status().records;
  const auto rateStart = Clock::now();
  while (Clock::now() - rateStart < std::chrono::seconds(5)) panel.Pass();
  const double rate = static_cast<double>(feed.Status().records - before) /
                      std::chrono::duration<double>(Clock::now() - rateStart).count();
  std::printf("%.1f records a second\n", rate);
  // 17.9 to 18 on an idle machine; a loaded one slows the simulator down.
  EXPECT_GT(rate, 5.0);
  EXPECT_LT(rate, 20.0);
  EXPECT_EQ(feed.Status().rejected, 0u) << feed.Status().lastProblem;
  EXPECT_FALSE(feed.Status().stale);

  // Engine 1 to about 37 %: FlightGear's own throttle must come back in the stream.
  Gauge& quadrant = *panel.FindGauge("QM_tharsis.throttles");
  MouseArea* column1 = quadrant.HitArea({23, 80}, LeftDrag);
  ASSERT_NE(column1, nullptr);
  panel.DragTo(quadrant, *column1, {23, 80});  // 6143
  const auto dragged = Clock::now();
  bool echoed = false;
  while (!echoed && Clock::now() - dragged < std::chrono::seconds(5)) {
    panel.Pass();
    const FeedStatus status = feed.Status();
    echoed = status.throttlesSent > 0 && status.throttles[0] &&
             std::fabs(*status.throttles[0] - 6143.0 / 16383) < 0.001;
  }
  EXPECT_TRUE(echoed) << "FlightGear's throttle 1 is " << feed.Status().throttles[0].value_or(-1);
  EXPECT_NEAR(panel.Variables().Value(128), 6143, 2);
  std::printf("throttle back in the stream after %.2f s\n",
              std::chrono::duration<double>(Clock::now() - dragged).count());
}

}  // namespace
}  // namespace panel::feed
