// SPDX-License-Identifier: MIT
// A bound on what one WebSocket frame makes the server hold. Debian's civetweb (1.15) reads a
// frame whole into memory, as long as its header claims, before its data callback sees it, and no
// option bounds it: a client could make the server hold a gigabyte before a 64-byte check. The
// guard watches each WebSocket's socket: the bytes civetweb has taken from it (the kernel's count
// of bytes received, less those still queued) against the bytes of the frames the callback has
// seen. A connection more than kMostUnseen ahead is inside a frame far longer than any message;
// its socket is shut down, which ends civetweb's read and frees what it held.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace panel::serve {

class FrameGuard {
 public:
  // How far a connection's reading may run ahead of its frames.
  static constexpr int64_t kMostUnseen = 64 * 1024;

  FrameGuard();
  ~FrameGuard();
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;

  // Watches the connection from `address`:`port` to this process's `localPort`, once its
  // handshake is done; `cut` is called (on the guard's thread) when it is shut down. Returns
  // false when its socket is not found (it is then not watched).
  bool Watch(uint64_t id, const std::string& address, int port, int localPort,
             std::function<void()> cut);
  // A frame of `bytes` payload bytes that the callback saw.
  void Seen(uint64_t id, size_t bytes);
  // Shuts the connection's socket down now, as when it runs too far ahead (without calling its
  // `cut`). Returns whether it was watched.
  bool Cut(uint64_t id);
  // Before civetweb closes the socket: it is never touched again.
  void Forget(uint64_t id);

 private:
  struct Watched {
    int socket;
    int64_t taken;  // bytes taken from the socket when the watch began
    int64_t seen = 0;
    std::function<void()> cut;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::map<uint64_t, Watched> watched_;
  std::thread thread_;
};

}  // namespace panel::serve
