// SPDX-License-Identifier: MIT
// UDP on loopback (or an address the user names): the feed's receiving socket, with each
// datagram's arrival time, and the socket that sends the throttles back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace panel::feed {

struct UdpAddress {
  uint32_t host = 0x7F000001;  // host byte order; 127.0.0.1 unless the user names another
  uint16_t port = 0;
  // For a multicast group, the local address of the interface that joins it; 0: the interface
  // the routing table gives for the group.
  uint32_t interface = 0;
  bool Multicast() const { return (host >> 28) == 0xE; }  // 224.0.0.0/4
  std::string Describe() const;                           // udp://127.0.0.1:5500
};

// "udp://127.0.0.1:5500", "udp://:5500" (loopback), "udp://localhost:5500" or a multicast group
// "udp://239.255.50.1:5500". Numeric addresses only: nothing is looked up. Throws Error naming
// `option` and what is wrong.
UdpAddress ParseUdpAddress(std::string_view text, std::string_view option);

// The feed's address with the interface that joins its group (--feed-interface ADDR, numeric
// IPv4; empty: the routing table's). An interface for a unicast feed is refused.
UdpAddress ParseFeedAddress(std::string_view text, std::string_view interface);

struct Datagram {
  double time;  // arrival, seconds since the epoch, as the kernel stamped it
  std::string text;
  int line = 0;  // in a replayed recording; 0 for the network
};

class UdpReceiver {
 public:
  // Binds the address; port 0 takes a free one (see Port). A multicast group is joined, and
  // several receivers on one machine can take the same group and port, each getting every
  // datagram. Throws Error when it cannot.
  explicit UdpReceiver(UdpAddress address);
  ~UdpReceiver();
  UdpReceiver(const UdpReceiver&) = delete;
  UdpReceiver& operator=(const UdpReceiver&) = delete;

  // Appends every datagram waiting now, oldest first, at most `limit`.
  void Drain(std::vector<Datagram>& out, size_t limit = 4096);
  // Waits up to `seconds` for a datagram; false on a timeout or an interrupting signal.
  bool Wait(double seconds) const;
  uint16_t Port() const { return port_; }
  const UdpAddress& Address() const { return address_; }

 private:
  int socket_ = -1;
  UdpAddress address_;
  uint16_t port_ = 0;
};

class UdpSender {
 public:
  explicit UdpSender(UdpAddress to);  // throws Error when no socket can be made
  ~UdpSender();
  UdpSender(const UdpSender&) = delete;
  UdpSender& operator=(const UdpSender&) = delete;

  // One datagram; false with `problem` set when the system refused it (nobody listening shows
  // as a refused connection on a later send).
  bool Send(std::string_view text, std::string& problem);
  const UdpAddress& Address() const { return to_; }

 private:
  int socket_ = -1;
  UdpAddress to_;
};

// Seconds since the epoch, the clock the kernel stamps datagrams with.
double WallSeconds();

}  // namespace panel::feed
