// SPDX-License-Identifier: MIT
// Inventory of a whole lab: one search, then the settings of every device
// that answered, through the client engine, against a bare loop that sends
// the same frames and receives the same replies with no engine around it
// (no timers, no retries, no per-peer streams). Both run in the same lab, in
// turns, several rounds; the median of each and their ratio are printed.
// Then the same 2,000 devices over a lossy link (10% of the datagrams lost
// and 5% doubled in each direction, a quarter of the devices answering
// 300 ms late): the engine searches eight times and retries each step up to
// eight times, and must list every device with every setting read right. Its
// time is set beside the clean bare loop's of the same run (the bare loop
// has no retries, so over loss it never finishes).
// Needs root (the lab); it skips with a message otherwise.
//
//   chronel-bench-inventory [ROUNDS]      (default 5; 500 and 2,000 devices)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/Client.h"
#include "client/ReplyFrames.h"
#include "client/UdpLink.h"
#include "ctl/tests/LabNeighbours.h"
#include "protocol/Frame.h"
#include "tests/lab/LabNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t DEVICE_PORT = 23;
constexpr client::Ipv4 HOST = (198u << 24) | (18u << 16) | 1u;
const std::size_t IN_FLIGHT = client::ExchangeOptions{}.maxInFlight;  // as the engine keeps
constexpr std::uint8_t CHAIN[] = {CMD_QUERY_IP_MODE, CMD_QUERY_IP, CMD_QUERY_MASK, CMD_QUERY_GATEWAY, CMD_QUERY_MAC};

constexpr const char* IMPAIRMENT = "loss 10% duplicate 5%";
constexpr const char* LATE_QUARTER = "delay=300,share=25";

struct Round {
  double milliseconds = 0;
  std::size_t found = 0;  // devices with all their settings read, and read right
  std::size_t wrong = 0;  // devices whose settings were read but not right
};

// Whether what was read is what the simulator's device at `peer` holds (its
// default settings: static, a /24 mask, the .1 of its /24, 02:00 + address).
bool ReadRight(client::Ipv4 peer, const client::Settings& s) {
  const client::Mac mac{0x02, 0x00, static_cast<std::uint8_t>(peer >> 24), static_cast<std::uint8_t>(peer >> 16),
                        static_cast<std::uint8_t>(peer >> 8), static_cast<std::uint8_t>(peer)};
  return s.mode == client::AddressMode::Static && s.address == peer && s.mask == 0xFFFFFF00u &&
         s.gateway == ((peer & 0xFFFFFF00u) | 1u) && s.mac == mac;
}

Round EngineInventory(std::size_t devices, bool lossy = false) {
  const auto start = Clock::now();
  client::SearchRequest search;
  search.sources = {{HOST, ""}};
  search.wait = std::chrono::seconds(10);
  search.expected = devices;
  if (lossy) {  // a search or its answer is lost one time in five: eight searches miss one device in 600,000
    search.rounds = 8;
    search.wait = std::chrono::seconds(4);
  }
  std::vector<client::SearchAnswer> answers;
  if (const posix::Status searched = client::Search(search, answers); !searched) {
    std::fprintf(stderr, "search: %s\n", searched.Why().c_str());
    return {};
  }
  std::vector<client::Peer> peers;
  for (const auto& answer : answers) peers.push_back({answer.source, DEVICE_PORT});
  client::UdpLink link;
  if (!link.Open(0, DEVICE_PORT, "")) return {};
  client::ExchangeOptions options;
  if (lossy) options.retries = 8;  // a step fails for good once in 3 million times
  const auto results = client::ReadSettings(link, peers, options);
  Round round{std::chrono::duration<double, std::milli>(Clock::now() - start).count(), 0};
  for (const auto& result : results) {
    const bool right = result.settings && ReadRight(result.peer.address, *result.settings);
    round.found += right;
    round.wrong += result.settings && !right;
  }
  return round;
}

// The same exchange by hand: a broadcast, then per device the five queries
// one after another (and the final query, not waited for), IN_FLIGHT devices
// at a time.
Round BareInventory(std::size_t devices) {
  const auto start = Clock::now();
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1, buffer = client::WANTED_RECEIVE_BUFFER;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  sockaddr_in address{AF_INET, htons(DEVICE_PORT), {htonl(HOST)}, {}};
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  auto sendTo = [&](client::Ipv4 to, const client::Bytes& frame) {
    sockaddr_in peer{AF_INET, htons(DEVICE_PORT), {htonl(to)}, {}};
    sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
  };
  std::vector<client::Bytes> queries;
  for (std::uint8_t code : CHAIN) queries.push_back(BuildCommandFrame(code));
  const client::Bytes final = BuildCommandFrame(CMD_QUERY_FINAL);

  std::vector<client::Ipv4> found;
  std::unordered_map<client::Ipv4, std::size_t> step;  // next reply awaited per device in flight
  std::size_t next = 0, done = 0;
  bool searching = true;
  sendTo(0xFFFFFFFFu, BuildCommandFrame(CMD_SEARCH));
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  std::uint8_t datagram[2048];
  while (done < devices && Clock::now() < deadline) {
    while (!searching && next < found.size() && step.size() < IN_FLIGHT) {
      step[found[next]] = 0;
      sendTo(found[next++], queries[0]);
    }
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 8) continue;
    const client::Ipv4 sender = ntohl(from.sin_addr.s_addr);
    if (datagram[1] == CMD_SEARCH) {
      found.push_back(sender);
      searching = found.size() < devices;
      continue;
    }
    const auto at = step.find(sender);
    if (at == step.end() || datagram[1] != CHAIN[at->second]) continue;
    if (++at->second < std::size(CHAIN)) {
      sendTo(sender, queries[at->second]);
    } else {
      sendTo(sender, final);
      step.erase(at);
      ++done;
    }
  }
  close(fd);
  return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), done};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Brings a lab of `devices` up with the simulator and enters its host side;
// false (having said why, with the exit status) when it cannot.
struct Lab {
  std::unique_ptr<lab::LabNetwork> network;
  std::optional<lab::NamespaceScope> inHost;  // left before the lab goes down
};

bool Enter(Lab& lab, int devices, const std::string& impairment, const std::vector<std::string>& faults, int* status) {
  lab.network = std::make_unique<lab::LabNetwork>(devices, impairment);
  if (lab.network->GetStatus() != lab::LabNetwork::Status::Ready) {
    std::printf("skipped: %s\n", lab.network->Error().c_str());
    *status = 0;
    return false;
  }
  std::string error;
  std::vector<std::string> arguments{"--log", "/dev/null"};
  arguments.insert(arguments.end(), faults.begin(), faults.end());
  if (!lab.network->StartSimulator(arguments) || !ctltest::PinDeviceNeighbours(*lab.network, &error)) {
    std::fprintf(stderr, "lab: %s %s\n", lab.network->Error().c_str(), error.c_str());
    *status = 1;
    return false;
  }
  lab.inHost.emplace(lab.network->EnterHost(&error));
  if (!lab.inHost->Entered()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    *status = 1;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("%-8s %12s %12s %7s %s\n", "devices", "engine ms", "bare ms", "ratio", "missing (engine/bare)");
  double bare2000 = 0;
  for (const int devices : {500, 2000}) {
    Lab lab;
    int status = 0;
    if (!Enter(lab, devices, "", {}, &status)) return status;
    std::vector<double> engine, bare;
    std::size_t engineMissing = 0, bareMissing = 0;
    BareInventory(static_cast<std::size_t>(devices));  // warms the neighbour table and caches
    for (int r = 0; r < rounds; ++r) {
      const Round e = EngineInventory(static_cast<std::size_t>(devices));
      const Round b = BareInventory(static_cast<std::size_t>(devices));
      engine.push_back(e.milliseconds);
      bare.push_back(b.milliseconds);
      engineMissing = std::max(engineMissing, static_cast<std::size_t>(devices) - e.found);
      bareMissing = std::max(bareMissing, static_cast<std::size_t>(devices) - b.found);
    }
    const double e = Median(engine), b = Median(bare);
    bare2000 = b;
    std::printf("%-8d %12.1f %12.1f %6.2fx %zu/%zu\n", devices, e, b, e / b, engineMissing, bareMissing);
    std::fflush(stdout);
  }

  Lab lab;
  int status = 0;
  if (!Enter(lab, 2000, IMPAIRMENT, {"--fault", LATE_QUARTER}, &status)) return status;
  std::vector<double> engine;
  std::size_t missing = 0, wrong = 0;
  for (int r = 0; r < rounds; ++r) {
    const Round e = EngineInventory(2000, true);
    engine.push_back(e.milliseconds);
    missing = std::max(missing, 2000 - e.found);
    wrong = std::max(wrong, e.wrong);
  }
  const double e = Median(engine);
  std::printf("%-8s %12.1f %12.1f %6.2fx %zu/- (%zu read wrong; lossy: %s, %s; bare: the clean run's)\n", "2000*", e,
              bare2000, e / bare2000, missing, wrong, IMPAIRMENT, LATE_QUARTER);
  return missing == 0 ? 0 : 1;
}
