// SPDX-License-Identifier: MIT
// A small sender of a recording, as FlightGear's one --generic line would send it: every record
// of a `panelhost record` file to a UDP address (a multicast group, out of a given interface),
// at a given rate.
//   feed_sender GROUP PORT INTERFACE RATE COUNT RECORDING
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: feed_sender GROUP PORT INTERFACE RATE COUNT RECORDING\n");
    return 2;
  }
  const double rate = std::atof(argv[4]);
  const long count = std::atol(argv[5]);
  std::ifstream in(argv[6]);
  std::vector<std::string> records;
  for (std::string line; std::getline(in, line);)
    if (const size_t space = line.find(' '); space != std::string::npos)
      records.push_back(line.substr(space + 1) + "\n");
  if (records.empty() || rate <= 0 || count <= 0) {
    std::fprintf(stderr, "feed_sender: nothing to send\n");
    return 2;
  }
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  in_addr interface {};
  inet_pton(AF_INET, argv[3], &interface);
  setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
  const unsigned char loop = 1, ttl = 1;
  setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
  inet_pton(AF_INET, argv[1], &to.sin_addr);
  const auto start = std::chrono::steady_clock::now();
  long sent = 0;
  for (long i = 0; i < count; ++i) {
    std::this_thread::sleep_until(start + std::chrono::duration<double>(i / rate));
    const std::string& record = records[static_cast<size_t>(i) % records.size()];
    if (sendto(s, record.data(), record.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) == static_cast<ssize_t>(record.size()))
      ++sent;
  }
  std::printf("sent %ld\n", sent);
  close(s);
  return sent == count ? 0 : 1;
}
