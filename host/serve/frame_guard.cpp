// SPDX-License-Identifier: MIT
// The frame guard's look at each socket, a hundred times a second while there is one.
#include "host/serve/frame_guard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/tcp.h>  // the kernel's tcp_info, with its byte counts
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <optional>

namespace panel::serve {

namespace {

// Bytes civetweb has read from the socket: those the kernel received, less those still queued.
std::optional<int64_t> TakenFrom(int socket) {
  tcp_info info{};
  socklen_t size = sizeof info;
  int queued = 0;
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
      size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received ||
      ::ioctl(socket, FIONREAD, &queued) != 0)
    return std::nullopt;
  return static_cast<int64_t>(info.tcpi_bytes_received) - queued;
}

// A descriptor of the guard's own for the socket connected from `address`:`port` to `localPort`
// (civetweb keeps its own to itself): the socket stays the one watched whenever civetweb closes
// its descriptor, and a shutdown through it ends civetweb's reads.
int SocketOf(const std::string& address, int port, int localPort) {
  in_addr peer{};
  if (::inet_pton(AF_INET, address.c_str(), &peer) != 1) return -1;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::string name = entry.path().filename().string();
    int fd = -1;
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) continue;
    sockaddr_in remote{}, local{};
    socklen_t remoteSize = sizeof remote, localSize = sizeof local;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        remote.sin_family != AF_INET || local.sin_family != AF_INET)
      continue;
    if (remote.sin_addr.s_addr == peer.s_addr && ntohs(remote.sin_port) == port &&
        ntohs(local.sin_port) == localPort)
      return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  }
  return -1;
}

}  // namespace

FrameGuard::FrameGuard() : thread_([this] { Run(); }) {}

FrameGuard::~FrameGuard() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
  thread_.join();
  for (auto& [id, watched] : watched_) ::close(watched.socket);
}

bool FrameGuard::Watch(uint64_t id, const std::string& address, int port, int localPort,
                       std::function<void()> cut) {
  const int socket = SocketOf(address, port, localPort);
  if (socket < 0) return false;
  const std::optional<int64_t> taken = TakenFrom(socket);
  if (!taken) {
    ::close(socket);
    return false;
  }
  std::lock_guard lock(mutex_);
  if (auto known = watched_.find(id); known != watched_.end()) ::close(known->second.socket);
  watched_[id] = Watched{socket, *taken, 0, std::move(cut)};
  wake_.notify_one();
  return true;
}

void FrameGuard::Seen(uint64_t id, size_t bytes) {
  std::lock_guard lock(mutex_);
  // A frame's header is at most 14 bytes: counted at that, the guard errs on the lenient side.
  if (auto watched = watched_.find(id); watched != watched_.end())
    watched->second.seen += static_cast<int64_t>(bytes) + 14;
}

bool FrameGuard::Cut(uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto watched = watched_.find(id);
  if (watched == watched_.end()) return false;
  ::shutdown(watched->second.socket, SHUT_RDWR);
  ::close(watched->second.socket);
  watched_.erase(watched);
  return true;
}

void FrameGuard::Forget(uint64_t id) {
  std::lock_guard lock(mutex_);
  if (auto watched = watched_.find(id); watched != watched_.end()) {
    ::close(watched->second.socket);
    watched_.erase(watched);
  }
}

void FrameGuard::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // A server nobody watches does not wake at all.
    if (watched_.empty())
      wake_.wait(lock, [&] { return stopping_ || !watched_.empty(); });
    else
      wake_.wait_for(lock, std::chrono::milliseconds(10));
    for (auto at = watched_.begin(); at != watched_.end();) {
      Watched& watched = at->second;
      const std::optional<int64_t> taken = TakenFrom(watched.socket);
      if (taken && *taken - watched.taken - watched.seen > kMostUnseen) {
        // civetweb's read fails at once and it closes the connection itself.
        ::shutdown(watched.socket, SHUT_RDWR);
        ::close(watched.socket);
        if (watched.cut) watched.cut();
        at = watched_.erase(at);
      } else {
        ++at;
      }
    }
  }
}

}  // namespace panel::serve
