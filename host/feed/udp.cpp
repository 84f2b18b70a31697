// SPDX-License-Identifier: MIT
// Sockets for the feed: non-blocking, close-on-exec, arrival times from SO_TIMESTAMPNS.
#include "host/feed/udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "host/core/error.h"

namespace panel::feed {

namespace {

std::string SystemError() { return std::strerror(errno); }

sockaddr_in SocketAddress(const UdpAddress& address) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(address.port);
  socketAddress.sin_addr.s_addr = htonl(address.host);
  return socketAddress;
}

}  // namespace

// Takes host byte order, so 0x7F000001 gives 127.0.0.1.
static std::string Dotted(uint32_t address) {
  in_addr in{htonl(address)};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &in, text, sizeof text);
  return text;
}

std::string UdpAddress::Describe() const {
  return "udp://" + Dotted(host) + ":" + std::to_string(port);
}

UdpAddress ParseUdpAddress(std::string_view text, std::string_view option) {
  const std::string original(text);
  auto refuse = [&](const std::string& why) {
    return Error(std::string(option) + " \"" + original + "\": " + why +
                 " (write udp://127.0.0.1:PORT)");
  };
  if (!text.starts_with("udp://")) throw refuse("not a udp:// address");
  text.remove_prefix(6);
  // The last colon divides host from port, so an IPv6 form such as ::1:5500 gives the host ::1,
  // which inet_pton then refuses for AF_INET.
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) throw refuse("no port");
  const std::string host(text.substr(0, colon));
  const std::string_view port = text.substr(colon + 1);
  UdpAddress address;
  if (!host.empty() && host != "localhost") {
    in_addr in{};
    if (inet_pton(AF_INET, host.c_str(), &in) != 1)
      throw refuse("\"" + host + "\" is not a numeric IPv4 address");
    address.host = ntohl(in.s_addr);
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  // from_chars stops at the first character it cannot use, so the end test is what refuses 55x.
  // The range test must come before the cast to 16 bits, where 65536 would turn into 0.
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535)
    throw refuse("the port must be a number from 0 to 65535");
  address.port = static_cast<uint16_t>(value);
  return address;
}

UdpAddress ParseFeedAddress(std::string_view text, std::string_view interface) {
  UdpAddress address = ParseUdpAddress(text, "--feed");
  if (interface.empty()) return address;
  const std::string name(interface);
  // The group test looks at the top four bits: 239 is 0xEF and passes with 0xE, while 127 is 0x7F
  // and is refused.
  if (!address.Multicast())
    throw Error("--feed-interface \"" + name + "\": --feed \"" + std::string(text) +
                "\" is not a multicast group (224.0.0.0/4); an interface picks where a group "
                "is joined");
  in_addr in{};
  if (inet_pton(AF_INET, name.c_str(), &in) != 1)
    throw Error("--feed-interface \"" + name +
                "\": not a numeric IPv4 address (write the interface's own address, 10.0.0.2)");
  address.interface = ntohl(in.s_addr);
  return address;
}

double WallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // A double of this size steps by about a quarter of a microsecond, so the nanoseconds are not
  // kept exactly.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

UdpReceiver::UdpReceiver(UdpAddress address) : address_(address) {
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket_ < 0) throw Error("cannot make a UDP socket: " + SystemError());
  const int on = 1;
  // Set before bind, so that the first datagram can already carry a stamp. The result is not
  // checked because Drain falls back to the wall clock.
  setsockopt(socket_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  // Room for a few seconds of records while a front end is busy (the system may give less).
  const int room = 1 << 20;
  setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  // Every display host of a cockpit may take the group on one machine: each gets every datagram.
  if (address.Multicast()) setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in socketAddress = SocketAddress(address);
  if (bind(socket_, reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress) != 0) {
    // The error text is taken before close, which may change errno. The close is needed because
    // the destructor does not run when the constructor throws.
    const std::string why = SystemError();
    ::close(socket_);
    throw Error("cannot listen on " + address.Describe() + ": " + why);
  }
  if (address.Multicast()) {
    // Only this group's datagrams, not those of every group another socket here joined.
    const int off = 0;
    setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
    // Zeroed, so the interface index stays 0 and the kernel picks the interface by imr_address, or
    // by its routes when that is 0 too.
    ip_mreqn join{};
    join.imr_multiaddr.s_addr = htonl(address.host);
    join.imr_address.s_addr = htonl(address.interface);
    if (setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) {
      const std::string why = SystemError();
      ::close(socket_);
      throw Error("cannot join the group " + address.Describe() + " on " +
                  (address.interface ? "the interface " + Dotted(address.interface)
                                     : std::string("the interface the routing table gives "
                                                   "(none? name one with --feed-interface)")) +
                  ": " + why);
    }
  }
  // With port 0 the kernel chooses the port during bind, so it has to be asked for afterwards;
  // address_ is updated too, so that Address() shows the real port.
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = ntohs(bound.sin_port);
  address_.port = port_;
}

UdpReceiver::~UdpReceiver() {
  if (socket_ >= 0) ::close(socket_);
}

void UdpReceiver::Drain(std::vector<Datagram>& out, size_t limit) {
  // Larger than the biggest UDP payload over IPv4, 65507 bytes, so no datagram is cut short.
  char buffer[65536];
  for (size_t n = 0; n < limit; ++n) {
    iovec part{buffer, sizeof buffer};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    // Built anew on each pass because recvmsg overwrites the control length, and a shrunken one
    // would leave no room for the next stamp.
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t received = recvmsg(socket_, &message, MSG_DONTWAIT);
    if (received < 0) {
      // An interrupted call still uses up one of the `limit` passes.
      if (errno == EINTR) continue;
      return;  // nothing more waiting (EAGAIN), or an error the next drain meets again
    }
    double time = -1.0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
      if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
        timespec stamp{};
        std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
        time = static_cast<double>(stamp.tv_sec) + static_cast<double>(stamp.tv_nsec) * 1e-9;
      }
    // No stamp came with the datagram, so the time of reading stands in for the time of arrival.
    if (time < 0) time = WallSeconds();
    // An empty datagram has a length of 0, which is not an error, and is appended with empty text.
    out.push_back({time, std::string(buffer, static_cast<size_t>(received))});
  }
}

// The wait is clamped to 0 to 3600 seconds, which keeps the milliseconds within an int; 0.25 gives
// 250, and NaN counts as 0. A pending socket error also makes poll return above 0, so true does
// not promise a datagram.
bool UdpReceiver::Wait(double seconds) const {
  pollfd waiting{socket_, POLLIN, 0};
  const int milliseconds =
      static_cast<int>(std::lround(std::fmin(std::fmax(0.0, seconds), 3600.0) * 1000.0));
  return poll(&waiting, 1, milliseconds) > 0;
}

UdpSender::UdpSender(UdpAddress to) : to_(to) {
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket_ < 0) throw Error("cannot make a UDP socket: " + SystemError());
  const sockaddr_in socketAddress = SocketAddress(to);
  // Connecting a UDP socket sends nothing; it fixes the destination for send and lets the kernel
  // report a refusal on this socket.
  if (connect(socket_, reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress) !=
      0) {
    const std::string why = SystemError();
    ::close(socket_);
    throw Error("cannot send to " + to.Describe() + ": " + why);
  }
}

UdpSender::~UdpSender() {
  if (socket_ >= 0) ::close(socket_);
}

bool UdpSender::Send(std::string_view text, std::string& problem) {
  // With MSG_DONTWAIT a full send buffer gives false at once instead of holding up the caller.
  if (::send(socket_, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
      static_cast<ssize_t>(text.size()))
    return true;
  problem = "sending to " + to_.Describe() + ": " + SystemError();
  return false;
}

}  // namespace panel::feed
