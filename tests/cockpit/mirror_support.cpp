// SPDX-License-Identifier: MIT
#include "tests/cockpit/mirror_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/cockpit/cockpit_support.h"

namespace panel::test {

namespace {

// Returns the full path of the first executable match, /usr/sbin before /usr/bin, or an empty
// string. The callers that run the result do not check it, so the tools must be known to be
// installed by then.
std::string Tool(const std::string& name) {
  for (const char* folder : {"/usr/sbin/", "/usr/bin/"})
    if (::access((std::string(folder) + name).c_str(), X_OK) == 0) return folder + name;
  return "";
}

}  // namespace

// Names the first tool that is missing. mosquitto_passwd is required too, although only a broker
// with a user runs it.
std::optional<std::string> BrokerUnavailable() {
  for (const char* tool : {"mosquitto", "mosquitto_sub", "mosquitto_pub", "mosquitto_passwd"})
    if (Tool(tool).empty())
      return std::string(tool) + " is not installed (Debian's mosquitto, mosquitto-clients)";
  return std::nullopt;
}

// Writes the configuration, makes the password file if there is a user, then starts the broker,
// and throws if either step fails. The network is kept by reference and must outlive this object.
Broker::Broker(TestNetwork& network, int machine, const std::filesystem::path& folder,
               const std::string& user, const std::string& password)
    : network_(network), machine_(machine), folder_(folder / "broker") {
  std::filesystem::create_directories(folder_);
  // Retained words survive a restart: the broker keeps them on disk.
  std::ofstream config(folder_ / "mosquitto.conf");
  // Started as root, mosquitto would otherwise switch to an account of its own, which may not be
  // able to write in this folder. With autosave_on_changes the interval counts changes instead of
  // seconds, so 1 saves after every change.
  config << "user root\nlistener 1883 0.0.0.0\npersistence true\n"
         << "persistence_location " << folder_.string()
         << "/\nautosave_interval 1\nautosave_on_changes true\n";
  if (user.empty()) {
    config << "allow_anonymous true\n";
  } else {
    // -c creates the file and -b takes the password as an argument, so nothing prompts. It has to
    // finish before Start, because mosquitto loads the password file as it starts.
    const ProcessResult made = FinishProcess(
        StartProcess(
            {Tool("mosquitto_passwd"), "-c", "-b", (folder_ / "passwd").string(), user, password},
            folder_, {}, {}, "passwd"),
        30);
    if (made.exitCode != 0) throw std::runtime_error("mosquitto_passwd: " + made.err);
    config << "allow_anonymous false\npassword_file " << (folder_ / "passwd").string() << "\n";
  }
  // Flushes the configuration to disk; mosquitto reads it in Start, while this stream would still
  // be open.
  config.close();
  Start();
}

// A test may have stopped the broker itself, and then there is no process left to stop.
Broker::~Broker() {
  if (running_) Stop();
}

// Also used to restart after Stop, with the same configuration and stored words. Each start has
// its own process name, broker1 and then broker2.
void Broker::Start() {
  const std::string name = "broker" + std::to_string(++starts_);
  process_ = network_.Start(machine_,
                            {Tool("mosquitto"), "-c", (folder_ / "mosquitto.conf").string(), "-v"},
                            folder_, name);
  // Set before the wait, so that if a restart throws below, the destructor still stops the
  // process.
  running_ = true;
  if (!WaitFor([&] { return ReadText(process_.err).find(" running") != std::string::npos; }))
    throw std::runtime_error("mosquitto did not start: " + ReadText(process_.err));
}

void Broker::Stop() {
  network_.Stop(process_);
  running_ = false;
}

// Gives no port, since the listener is on 1883, the usual one for MQTT.
std::string Broker::Address() const {
  return "mqtt://" + network_.Address(machine_) + "/" + kBlockTopic;
}

// mosquitto_sub ends after `count` messages or after 30 seconds, so the map can hold fewer words
// than asked for; callers must check. It gives no user name, so it suits a broker that allows
// anonymous clients.
std::map<std::string, std::string> Broker::Words(size_t count) const {
  const ProcessResult read =
      network_.Run(machine_,
                   {Tool("mosquitto_sub"), "-h", "127.0.0.1", "-t", std::string(kBlockTopic) + "/+",
                    "-v", "--retained-only", "-C", std::to_string(count), "-W", "30"},
                   folder_, "sub");
  std::map<std::string, std::string> words;
  std::istringstream in(read.out);
  // Each line is a topic, a space and the payload. For "cockpit/fdOn 1" the space is at 12 and the
  // block's name has 7 characters, so the key is the 4 characters from 8, "fdOn", and the value
  // "1". Splitting at the first space keeps spaces inside a payload.
  for (std::string line; std::getline(in, line);)
    if (const size_t space = line.find(' '); space != std::string::npos)
      words[line.substr(std::string(kBlockTopic).size() + 1,
                        space - std::string(kBlockTopic).size() - 1)] = line.substr(space + 1);
  return words;
}

// With -q 1 the tool waits for the broker's acknowledgement, so the message has arrived when this
// returns.
void Broker::Put(const std::string& word, const std::string& payload) const {
  const ProcessResult put =
      network_.Run(machine_,
                   {Tool("mosquitto_pub"), "-h", "127.0.0.1", "-t",
                    std::string(kBlockTopic) + "/" + word, "-m", payload, "-r", "-q", "1"},
                   folder_, "pub");
  if (put.exitCode != 0) throw std::runtime_error("mosquitto_pub: " + put.err);
}

DisplayHost::DisplayHost(TestNetwork& network, int machine, const std::filesystem::path& folder,
                         const std::string& name, const std::vector<std::string>& arguments)
    : network_(network), name_(name), fifo_(folder / (name + ".control")) {
  ::mkfifo(fifo_.c_str(), 0600);
  // Opened for reading and writing, so neither end waits for the other.
  control_ = ::open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
  std::vector<std::string> argv = {"view", "--control"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  process_ = network.Start(machine, Panelhost(argv), folder, name, PanelhostEnvironment(), fifo_);
  // Taking the "ready" line here also moves read_ past it; otherwise the first Ask would return it
  // as its answer.
  const std::optional<std::string> ready = NextLine(60);
  if (!ready || !ready->starts_with("ready"))
    throw std::runtime_error(name + " did not start: " + Errors());
}

// This object holds the FIFO open for writing, so the host sees no end of input and must be told
// to quit. The FIFO is closed only after the host has been waited for.
DisplayHost::~DisplayHost() {
  const std::string quit = "quit\n";
  if (::write(control_, quit.data(), quit.size()) < 0) {
  }
  FinishProcess(process_, 10);
  ::close(control_);
}

std::string DisplayHost::Errors() const { return ReadText(process_.err); }

// Reads the whole output file again on each poll and looks from read_, the offset of the first
// character not yet handed out. After "ready\nok\n" the first call returns "ready" and leaves
// read_ at 6, the second returns "ok" and leaves it at 9. Nothing is returned if the time runs
// out.
std::optional<std::string> DisplayHost::NextLine(double seconds) {
  std::optional<std::string> line;
  WaitFor(
      [&] {
        const std::string text = ReadText(process_.out);
        const size_t end = text.find('\n', read_);
        // A line still being written has no line end yet; read_ stays put so that the next poll
        // sees it whole.
        if (end == std::string::npos) return false;
        line = text.substr(read_, end - read_);
        read_ = end + 1;
        return true;
      },
      seconds);
  return line;
}

// Commands and answers are matched by order alone: one line out, one line back. A command that
// answered with two lines would shift every later answer.
std::string DisplayHost::Ask(const std::string& command) {
  const std::string line = command + "\n";
  if (::write(control_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error(name_ + ": cannot send " + command);
  const std::optional<std::string> answer = NextLine(60);
  if (!answer) throw std::runtime_error(name_ + ": no answer to " + command + ": " + Errors());
  return *answer;
}

// The answer is "ok " followed by the JSON on the same line; substr(3) drops the prefix.
nlohmann::json DisplayHost::State() {
  const std::string answer = Ask("state");
  if (!answer.starts_with("ok ")) throw std::runtime_error(name_ + ": state: " + answer);
  return nlohmann::json::parse(answer.substr(3));
}

// A name the block does not have yields a JSON null, and get then throws instead of returning 0.
uint32_t DisplayHost::Word(const std::string& name) {
  return State()["block"][name].get<uint32_t>();
}

std::string DisplayHost::MirrorState() {
  return State()["blockMirror"]["state"].get<std::string>();
}

// Each poll asks the host for a fresh state, so `done` never sees an old one.
bool DisplayHost::WaitState(const std::function<bool(const nlohmann::json&)>& done,
                            double seconds) {
  return WaitFor([&] { return done(State()); }, seconds);
}

}  // namespace panel::test
