// SPDX-License-Identifier: MIT
// The feed tests' helpers.
#include "feed_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace panel::test {

PanelOptions TestOptions() {
  PanelOptions options;
  options.gaugePath = {kGaugeDir};
  return options;
}

// Each line is a time, a blank and the CSV. The CSV is kept untouched beside its parsed values, so
// a test can send the original characters and compare the results with the numbers. An empty line
// or a field that is not a number makes std::stod throw.
std::vector<FixtureRecord> ReadFixture(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("no fixture " + file.string());
  std::vector<FixtureRecord> records;
  std::string line;
  while (std::getline(in, line)) {
    FixtureRecord record{};
    const size_t blank = line.find(' ');
    record.time = std::stod(line.substr(0, blank));
    record.text = line.substr(blank + 1);
    std::istringstream fields(record.text);
    std::string field;
    for (double& value : record.value) {
      std::getline(fields, field, ',');
      value = std::stod(field);
    }
    records.push_back(std::move(record));
  }
  return records;
}

// A count beyond the number of records stops at the last one. The appended text goes before the
// line break, so it lengthens each record instead of adding a line. Times are written to six
// decimals.
std::string RecordingText(const std::vector<FixtureRecord>& records, size_t count,
                          const std::string& appended) {
  std::string text;
  char stamp[32];
  for (size_t i = 0; i < count && i < records.size(); ++i) {
    std::snprintf(stamp, sizeof stamp, "%.6f ", records[i].time);
    text += stamp + records[i].text + appended + "\n";
  }
  return text;
}

LoopbackSender::LoopbackSender(uint16_t port) {
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Connecting a UDP socket only fixes the destination and exchanges nothing, so this succeeds
  // with no listener on the port and Send needs no address.
  if (socket_ < 0 || connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    throw std::runtime_error("no loopback socket");
}

LoopbackSender::~LoopbackSender() { ::close(socket_); }

// Each call sends one datagram. The result is dropped on purpose: on a connected UDP socket, an
// earlier datagram that found no listener can surface as an error on a later send.
void LoopbackSender::Send(const std::string& text) const {
  (void)::send(socket_, text.data(), text.size(), MSG_NOSIGNAL);
}

// The port in the zeroed address is 0, which asks the system to pick a free one; getsockname then
// tells which. The probe is closed before returning so that the caller can bind the port, and
// nothing reserves it in the meantime.
uint16_t FreePort() {
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

// The condition is tested after each pass and before the clock, so at least one pass runs even
// with zero seconds, and success on the last pass still counts. The short sleep leaves time for
// data to arrive between passes.
bool PassUntil(Panel& panel, const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  do {
    panel.Pass();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// The dummy SDL drivers let the process run on a machine without display or sound. The caller has
// to hand the result to FinishPanelhost to wait for the end and collect the output.
StartedProcess StartPanelhost(const std::vector<std::string>& arguments,
                              const std::filesystem::path& folder,
                              const std::filesystem::path& input) {
  std::vector<std::string> argv = {kPanelhost.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return StartProcess(
      argv, folder,
      {"PANEL_GAUGE_PATH=" + kGaugeDir.string(), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
      input, "panelhost");
}

ProcessResult FinishPanelhost(const StartedProcess& process, double timeoutSeconds) {
  return FinishProcess(process, timeoutSeconds);
}

ProcessResult RunPanelhost(const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder, double timeoutSeconds) {
  return FinishPanelhost(StartPanelhost(arguments, folder), timeoutSeconds);
}

// The duration is text because it goes straight into the script's wait line. The script is written
// as show.panel, so the folder must not hold another file of that name that is still needed.
ProcessResult ReplayRecording(const TempFolder& folder, const std::string& recording,
                              const std::string& seconds) {
  folder.Write("show.panel", "load Vexo_EADI\nwait " + seconds + "\n");
  return RunPanelhost({"run", "show.panel", "--json", "--feed", "file:" + recording, "--protocol",
                       kFixtureProtocol.string(), "--replay-clock", "panel"},
                      folder.Path());
}

// Both corners belong to the box, and the mask drops the top byte, so rgb must be given without
// alpha. Matches at columns 10 and 13 average to x = 11.5. With no match, x and y keep their old
// values, so check the result before using them.
bool Centroid(const Framebuffer& picture, uint32_t rgb, int x0, int y0, int x1, int y1, double& x,
              double& y) {
  double sumX = 0, sumY = 0;
  int count = 0;
  for (int row = y0; row <= y1; ++row)
    for (int column = x0; column <= x1; ++column)
      if ((picture.At(column, row) & 0xFFFFFF) == rgb) {
        sumX += column;
        sumY += row;
        ++count;
      }
  if (count == 0) return false;
  x = sumX / count;
  y = sumY / count;
  return true;
}

// A datagram sent before the recorder has its socket open is lost, so tests call this before
// sending. It polls the recorder's error output, 1000 times at 10 milliseconds.
bool Listening(const StartedProcess& recorder) {
  for (int i = 0; i < 1000; ++i) {
    if (ReadFile(recorder.err).find("recording udp://") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace panel::test
