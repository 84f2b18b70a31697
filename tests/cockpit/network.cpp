// SPDX-License-Identifier: MIT
// Namespaces, veth pairs and a bridge through iproute2; cuts through nftables; delays through a
// vde hub and wirefilter, as the machine's notes describe them.
#include "tests/cockpit/network.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_folder.h"

namespace panel::test {

namespace {

// Runs argv to its end, quietly; its exit code.
int Quiet(const std::vector<std::string>& argv, std::string* output = nullptr) {
  // The shared temporary folder serves as working directory and holds the captured output; the
  // process id in the name keeps test programs that run at the same time from overwriting each
  // other's files.
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string name = ".cockpit-" + std::to_string(::getpid()) + "-command";
  try {
    const ProcessResult result = FinishProcess(StartProcess(argv, folder, {}, {}, name), 60);
    // Both streams go back to the caller, so a failure message can carry the tool's own complaint.
    if (output) *output = result.out + result.err;
    std::filesystem::remove(folder / (name + ".out"));
    std::filesystem::remove(folder / (name + ".err"));
    return result.exitCode;
  } catch (const std::exception&) {
    // A command that could not be started or finished gets the shell's code for "not found", so
    // callers need to test only for non-zero; `output` then keeps what it held before.
    return 127;
  }
}

// Looks in fixed system folders, in this order, and ignores PATH, which may leave out the sbin
// folders where ip and nft usually live. Empty when no folder has an executable of that name.
std::string Which(const std::string& tool) {
  for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"})
    if (::access((std::string(folder) + tool).c_str(), X_OK) == 0) return folder + tool;
  return "";
}

// Signal 0 delivers nothing and only asks whether the process exists. A child that has exited but
// was not waited for still counts as existing.
bool Alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// Namespaces left by test programs that died before cleaning up (their process id is gone).
void RemoveLeftovers() {
  // With the error code, a missing /run/netns gives an empty loop instead of an exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("pcock")) continue;
    const size_t dash = name.find('-');
    if (dash == std::string::npos) continue;
    // The digits between the prefix and the first dash: in "pcock1234-2-m0" the dash is at 9, so
    // four characters from 5 give 1234. Text that is no number gives 0 and is passed over below.
    const pid_t pid = static_cast<pid_t>(std::atoi(name.substr(5, dash - 5).c_str()));
    // Namespaces whose process still lives are spared, so test programs can run side by side.
    if (pid > 0 && !Alive(pid)) Quiet({Which("ip"), "netns", "delete", name});
  }
}

}  // namespace

// Finds out by trying: the cheap checks come first, then a real namespace is made and removed
// again.
std::optional<std::string> NamespacesUnavailable() {
  if (::geteuid() != 0) return "network namespaces need root";
  for (const char* tool : {"ip", "unshare", "mount"})
    if (Which(tool).empty()) return std::string(tool) + " is not installed";
  // Named in the pattern RemoveLeftovers reads, so a probe left by a killed program is swept up by
  // a later one.
  const std::string probe = "pcock" + std::to_string(::getpid()) + "-probe";
  std::string output;
  if (Quiet({Which("ip"), "netns", "add", probe}, &output) != 0)
    return "ip netns add is not allowed here: " + output;
  // The same unshare and tmpfs mount that Start wraps around each program; the mount vanishes with
  // the shell.
  const int mounted = Quiet({Which("ip"), "netns", "exec", probe, Which("unshare"), "-m", "sh",
                             "-c", "mount -t tmpfs tmpfs /dev/shm"},
                            &output);
  // Deleted before the result is judged, so the probe goes on both paths.
  Quiet({Which("ip"), "netns", "delete", probe});
  if (mounted != 0) return "no /dev/shm of its own in a namespace: " + output;
  return std::nullopt;
}

TestNetwork::TestNetwork(int machines) {
  RemoveLeftovers();
  const std::string prefix = "pcock" + std::to_string(::getpid()) + "-";
  // Counts the networks of this process: the second one in process 1234 is tagged pcock1234-2, its
  // machines pcock1234-2-m0, -m1 and so on.
  static int serial = 0;
  const std::string tag = prefix + std::to_string(++serial);
  switch_ = tag + "-switch";
  scratch_ = std::filesystem::temp_directory_path() / tag;
  std::filesystem::create_directories(scratch_);
  const std::string ip = Which("ip");
  Command({ip, "netns", "add", switch_});
  // With -n the link is made inside the switch's namespace, so plain names such as br0 and m0
  // cannot clash with the host's or another network's.
  Command({ip, "-n", switch_, "link", "add", "br0", "type", "bridge"});
  // Flood multicast to every port: no querier runs on this bridge.
  Command({ip, "-n", switch_, "link", "set", "br0", "type", "bridge", "mcast_snooping", "0"});
  Command({ip, "-n", switch_, "link", "set", "br0", "up"});
  for (int i = 0; i < machines; ++i) {
    const std::string name = tag + "-m" + std::to_string(i);
    Command({ip, "netns", "add", name});
    names_.push_back(name);
    const std::string port = "m" + std::to_string(i);
    // The far end is created directly in the machine's namespace, so every machine can call its
    // link eth0.
    Command({ip, "-n", switch_, "link", "add", port, "type", "veth", "peer", "name", "eth0",
             "netns", name});
    Command({ip, "-n", switch_, "link", "set", port, "master", "br0", "up"});
    // The /24 puts all machines on one link, so they reach each other without a router.
    Command({ip, "-n", name, "addr", "add", Address(i) + "/24", "dev", "eth0"});
    Command({ip, "-n", name, "link", "set", "eth0", "up"});
    // Loopback starts down in a new namespace; programs that talk to themselves need it up.
    Command({ip, "-n", name, "link", "set", "lo", "up"});
    // Multicast groups go out of the machine's one link.
    Command({ip, "-n", name, "route", "add", "224.0.0.0/4", "dev", "eth0"});
  }
}

// Order matters: processes end first, then the delay's helpers, then the namespaces, and the
// scratch folder last because the pid files are read from it. Quiet is used rather than Command
// because an exception leaving a destructor would end the program.
TestNetwork::~TestNetwork() {
  for (pid_t pid : started_)
    if (Alive(pid)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  // The delay's hubs and filters run detached in the switch's namespace: they end with it when
  // their taps go; end them by the ids they wrote.
  for (const std::filesystem::path& folder : folders_) {
    // Delay records its folder before it starts anything, so either file may be missing; the read
    // then fails and nothing is signalled.
    std::ifstream hub(folder / "hub.pid"), filter(folder / "filter.pid");
    pid_t pid = 0;
    if (hub >> pid && pid > 0) ::kill(pid, SIGKILL);
    // The filter's session: its shell, the sleep feeding it and wirefilter itself.
    if (filter >> pid && pid > 0) ::kill(-pid, SIGKILL);
  }
  const std::string ip = Which("ip");
  // Links, bridges and taps disappear with their namespace, so none is deleted singly.
  for (const std::string& name : names_) Quiet({ip, "netns", "delete", name});
  Quiet({ip, "netns", "delete", switch_});
  std::error_code error;
  std::filesystem::remove_all(scratch_, error);
}

// For steps that must succeed: any non-zero exit becomes an exception with the full command line
// and its output.
void TestNetwork::Command(const std::vector<std::string>& argv) {
  std::string output;
  if (Quiet(argv, &output) != 0) {
    std::string line;
    for (const std::string& word : argv) line += word + " ";
    throw std::runtime_error("test network: " + line + "failed: " + output);
  }
}

std::string TestNetwork::Address(int machine) const {
  return "10.231.1." + std::to_string(10 + machine);
}

StartedProcess TestNetwork::Start(int machine, const std::vector<std::string>& argv,
                                  const std::filesystem::path& folder,
                                  const std::string& outputName,
                                  const std::vector<std::string>& environment,
                                  const std::filesystem::path& input) {
  // The shell receives argv[0] as $0 and the rest as $@, so arguments need no quoting. Each layer
  // replaces itself by exec, so signals sent to the started process reach the program itself. If
  // the mount fails, the program does not run.
  std::vector<std::string> wrapped = {Which("ip"),
                                      "netns",
                                      "exec",
                                      Namespace(machine),
                                      Which("unshare"),
                                      "-m",
                                      "sh",
                                      "-c",
                                      "mount -t tmpfs tmpfs /dev/shm && exec \"$0\" \"$@\""};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  StartedProcess process = StartProcess(wrapped, folder, environment, input, outputName);
  started_.push_back(process.pid);
  return process;
}

ProcessResult TestNetwork::Run(int machine, const std::vector<std::string>& argv,
                               const std::filesystem::path& folder, const std::string& outputName,
                               double timeoutSeconds) {
  return FinishProcess(Start(machine, argv, folder, outputName), timeoutSeconds);
}

ProcessResult TestNetwork::Stop(const StartedProcess& process, double graceSeconds) {
  ::kill(process.pid, SIGTERM);
  return FinishProcess(process, graceSeconds);
}

// Only eth0 is matched, so loopback keeps working, and the link stays up: programs see silence,
// not a lost interface. All rules sit in a table of their own, which lets Heal undo them by
// deleting it.
void TestNetwork::Cut(int machine) {
  const std::string nft = Which("nft");
  if (nft.empty()) throw std::runtime_error("nft is not installed (Debian's nftables)");
  Command({Which("ip"), "netns", "exec", Namespace(machine), nft,
           "add table inet cut; "
           "add chain inet cut in { type filter hook input priority 0; policy accept; }; "
           "add chain inet cut out { type filter hook output priority 0; policy accept; }; "
           "add rule inet cut in iifname \"eth0\" drop; "
           "add rule inet cut out oifname \"eth0\" drop"});
}

// Throws when the machine is not cut, since there is no table to delete.
void TestNetwork::Heal(int machine) {
  Command(
      {Which("ip"), "netns", "exec", Namespace(machine), Which("nft"), "delete table inet cut"});
}

// False comes only from missing tools, before anything is changed; any other failure throws
// through Command. A second call for the same machine throws too, because its side bridge already
// exists.
bool TestNetwork::Delay(int machine, int milliseconds, int jitter, std::string& problem) {
  const std::string hub = Which("vde_switch"), filter = Which("wirefilter");
  if (hub.empty() || filter.empty()) {
    problem = "vde_switch and wirefilter are not installed (Debian's vde-switch, vde2)";
    return false;
  }
  const std::string ip = Which("ip");
  const std::string port = "m" + std::to_string(machine);
  // For machine 1 the path becomes eth0, m1, bs1, ta1, hub, wirefilter, tb1, br0, and the same way
  // back.
  const std::string a = "ta" + std::to_string(machine), b = "tb" + std::to_string(machine);
  const std::string side = "bs" + std::to_string(machine);
  const std::filesystem::path folder = scratch_ / ("delay" + std::to_string(machine));
  std::filesystem::create_directories(folder);
  // Recorded before the helpers start, so the destructor finds their pid files even if a later
  // step throws.
  folders_.push_back(folder);
  // The machine's port leaves the bridge for a bridge of its own with tap A; tap B joins the
  // bridge; the hub on A and the filter between the hub and B carry the traffic, delayed.
  Command({ip, "-n", switch_, "link", "add", side, "type", "bridge"});
  Command({ip, "-n", switch_, "link", "set", side, "up"});
  Command({ip, "-n", switch_, "tuntap", "add", a, "mode", "tap"});
  Command({ip, "-n", switch_, "tuntap", "add", b, "mode", "tap"});
  // While the port is still on br0, traffic would have a way around the delay.
  Command({ip, "-n", switch_, "link", "set", port, "nomaster"});
  Command({ip, "-n", switch_, "link", "set", port, "master", side, "up"});
  Command({ip, "-n", switch_, "link", "set", a, "master", side, "up"});
  Command({ip, "-n", switch_, "link", "set", b, "master", "br0", "up"});
  const std::string sock = (folder / "hub").string();
  // Base and variation in wirefilter's notation: 40 and 5 give "40+5".
  const std::string delay = std::to_string(milliseconds) + "+" + std::to_string(jitter);
  Command({ip, "netns", "exec", switch_, "sh", "-c",
           hub + " --daemon --hub --tap " + a + " --sock " + sock + " --pidfile " +
               (folder / "hub.pid").string() + " </dev/null >" + (folder / "hub.log").string() +
               " 2>&1"});
  // Waits up to 500 times 10 ms, about five seconds, for the hub's control socket, which
  // wirefilter connects to.
  for (int i = 0; i < 500 && !std::filesystem::exists(folder / "hub" / "ctl"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // setsid makes the inner shell leader of a new session and process group, so the $$ it writes is
  // the id the destructor negates to kill the whole pipeline. The sleep keeps wirefilter's
  // standard input open without ever sending anything.
  Command({ip, "netns", "exec", switch_, "sh", "-c",
           "setsid -f sh -c 'echo $$ >" + (folder / "filter.pid").string() + "; sleep infinity | " +
               filter + " -v " + sock + ":tap://" + b + " -d " + delay + "' </dev/null >" +
               (folder / "filter.log").string() + " 2>&1"});
  return true;
}

}  // namespace panel::test
