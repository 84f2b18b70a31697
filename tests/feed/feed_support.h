// SPDX-License-Identifier: MIT
// What the feed tests share: the built gauges and panelhost, the recorded flights, loopback
// UDP, and panelhost run as a process.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/core/panel.h"
#include "host/feed/feed.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace panel::test {

inline const std::filesystem::path kGaugeDir = PANEL_TEST_GAUGE_DIR;
inline const std::filesystem::path kPanelhost = PANEL_TEST_PANELHOST;
inline const std::filesystem::path kFixtures = PANEL_TEST_FIXTURES;
inline const std::filesystem::path kOurProtocol = PANEL_TEST_PROTOCOL;
inline const std::filesystem::path kFixtureProtocol = kFixtures / "protocol.xml";
inline const std::filesystem::path kTurn = kFixtures / "turn-heading-hold.rec";
inline const std::filesystem::path kApproach = kFixtures / "ils-approach.rec";

PanelOptions TestOptions();

// One line of a recorded flight, its CSV split into the fifteen values of the fixture protocol.
struct FixtureRecord {
  double time;
  std::string text;  // the CSV as sent
  std::array<double, 15> value;
  enum Column {
    Pitch,
    Roll,
    Heading,
    Ias,
    AltitudeFt,
    AglFt,
    VerticalSpeedFps,
    NavDeflection,
    GsDeflection,
    MarkerOuter,
    MarkerMiddle,
    MarkerInner,
    HeadingBug,
    TargetAltitude,
    Throttle
  };
  double operator[](Column column) const { return value[column]; }
};
std::vector<FixtureRecord> ReadFixture(const std::filesystem::path& file);

// A recording file of these lines, in the "TIME RECORD" form.
std::string RecordingText(const std::vector<FixtureRecord>& records, size_t count,
                          const std::string& appended = "");

// Sends datagrams to a port on 127.0.0.1.
class LoopbackSender {
 public:
  explicit LoopbackSender(uint16_t port);
  ~LoopbackSender();
  void Send(const std::string& text) const;

 private:
  int socket_ = -1;
};

// A UDP port on 127.0.0.1 that was free a moment ago.
uint16_t FreePort();

// Passes until `done` holds or `seconds` of wall time are over; true if it held.
bool PassUntil(Panel& panel, const std::function<bool()>& done, double seconds = 2.0);

// Runs panelhost in `folder` with PANEL_GAUGE_PATH set to the build's gauges; killed after
// `timeoutSeconds`.
ProcessResult RunPanelhost(const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder, double timeoutSeconds = 60);

// `panelhost run --json` of the attitude director in `folder` for `seconds` of panel time, fed
// from the recording `recording` (a path in the folder, or absolute) through the fixture protocol
// at panel time.
ProcessResult ReplayRecording(const TempFolder& folder, const std::string& recording,
                              const std::string& seconds = "1");

// panelhost started in the background, for commands that wait on the network. With `input`,
// standard input reads that file; the window, if any, opens on SDL's dummy driver.
StartedProcess StartPanelhost(const std::vector<std::string>& arguments,
                              const std::filesystem::path& folder,
                              const std::filesystem::path& input = {});
// Waits for it to end (killing it after `timeoutSeconds`) and collects what it wrote.
ProcessResult FinishPanelhost(const StartedProcess& process, double timeoutSeconds = 10);
// Waits up to ten seconds until a started `panelhost record` says it listens.
bool Listening(const StartedProcess& recorder);

// Colours of the attitude director's pictures, 0xRRGGBB.
inline constexpr uint32_t kSky = 0x1142F8;
inline constexpr uint32_t kGround = 0x681818;
inline constexpr uint32_t kBankPointerRed = 0xD23232;
inline constexpr uint32_t kGlideSlopeGreen = 0x40FF40;

// The mean position of the pixels of one colour inside a box of a picture; false if none.
bool Centroid(const Framebuffer& picture, uint32_t rgb, int x0, int y0, int x1, int y1, double& x,
              double& y);

}  // namespace panel::test
