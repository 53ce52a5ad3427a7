// SPDX-License-Identifier: MIT
// Inventory of a whole lab: one search, then the settings of every device
// that answered, through the client engine, with the engine's own counts
// (tries, resends, duplicates, late answers after a resend, stray frames, the
// most exchanges in flight) beside its time. Each profile runs as root (the
// receive buffers forced to what they ask) and as an ordinary user (a stock
// receive buffer, a local port the system picks); medians of the rounds.
//
//   clean 500, 2,000   a quiet lab, against a bare loop of the same run that
//                      sends the same frames and receives the same replies
//                      with no engine around it (no timers, no retries, no
//                      per-peer streams)
//   lossy 2,000        10% of the datagrams lost and 5% doubled each way, a
//                      quarter of the devices 300 ms late; every setting of
//                      every device must be read right (target: 5 s)
//   slow 2,000         every device 150 ms late, 2% lost; against the chain's
//                      own latency (five round trips of 150 ms after the
//                      search's one)
// The engine searches in four rounds over two seconds (eight over loss,
// where it also retries each step up to eight times), and stops once every
// device answered; the bare loop stops searching when the replies stop.
// Needs root (the lab); it skips with a message otherwise.
//
//   chronel-bench-inventory [ROUNDS]      (default 3)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/Client.h"
#include "client/ReplyFrames.h"
#include "client/UdpLink.h"
#include "ctl/testing/LabNeighbours.h"
#include "posix/UdpSocket.h"
#include "protocol/Frame.h"
#include "tests/lab/LabNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t DEVICE_PORT = 23;
constexpr protocol::Ipv4 HOST = (198u << 24) | (18u << 16) | 1u;
constexpr std::size_t BARE_IN_FLIGHT = 64;  // as the engine kept before it adapted
constexpr std::uint8_t CHAIN[] = {protocol::CMD_QUERY_IP_MODE, protocol::CMD_QUERY_IP, protocol::CMD_QUERY_MASK, protocol::CMD_QUERY_GATEWAY, protocol::CMD_QUERY_MAC};

struct Profile {
  const char* name;
  int devices;
  std::string impairment;           // the lab link's loss and duplication
  std::vector<std::string> faults;  // the simulator's: late devices
  bool lossy;                       // search in rounds, retry more
  bool bare;                        // set the bare loop beside it (it has no retries)
  int lateMs;                       // every device's delay, for the chain's own latency
};

struct Mode {
  const char* name;
  int receiveBufferCap;  // 0: as root gets it
  std::uint16_t localPort;
};
const Mode MODES[] = {{"root", 0, DEVICE_PORT}, {"user", posix::STOCK_USER_RECEIVE_BUFFER, 0}};

struct Round {
  double milliseconds = 0, searchMilliseconds = 0;
  std::size_t found = 0;  // devices with all their settings read, and read right
  std::size_t wrong = 0;  // devices whose settings were read but not right
  client::ExchangeCounts counts;
};

// Whether what was read is what the simulator's device at `peer` holds (its
// default settings: static, a /24 mask, the .1 of its /24, 02:00 + address).
bool ReadRight(protocol::Ipv4 peer, const protocol::Settings& s) {
  const protocol::Mac mac{0x02, 0x00, static_cast<std::uint8_t>(peer >> 24), static_cast<std::uint8_t>(peer >> 16),
                        static_cast<std::uint8_t>(peer >> 8), static_cast<std::uint8_t>(peer)};
  return s.mode == protocol::AddressMode::Static && s.address == peer && s.mask == 0xFFFFFF00u &&
         s.gateway == ((peer & 0xFFFFFF00u) | 1u) && s.mac == mac;
}

double Since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

Round EngineInventory(const Profile& profile, const Mode& mode) {
  const auto start = Clock::now();
  const auto devices = static_cast<std::size_t>(profile.devices);
  client::SearchRequest search;
  search.sources = {{HOST, ""}};
  search.localPort = mode.localPort;
  search.expected = devices;
  // A user's stock buffer holds about 500 replies: searches in rounds hear
  // the rest. Over loss a search or its answer is lost one time in five:
  // eight searches miss one device in 600,000.
  search.rounds = profile.lossy ? 8 : 4;
  search.wait = std::chrono::seconds(2);
  std::vector<client::SearchAnswer> answers;
  if (const posix::Status searched = client::Search(search, answers); !searched) {
    std::fprintf(stderr, "search: %s\n", searched.Why().c_str());
    return {};
  }
  Round round;
  round.searchMilliseconds = Since(start);
  std::vector<client::Peer> peers;
  for (const auto& answer : answers) peers.push_back({answer.source, DEVICE_PORT});
  client::UdpLink link;
  if (!link.Open(0, mode.localPort, "")) return {};
  client::ExchangeOptions options;
  if (profile.lossy) options.retries = 8;  // a step fails for good once in 3 million times
  options.counted = [&round](const client::ExchangeCounts& counts) { round.counts += counts; };
  const auto results = client::ReadSettings(link, peers, options);
  round.milliseconds = Since(start);
  for (const auto& result : results) {
    const bool right = result.settings && ReadRight(result.peer.address, *result.settings);
    round.found += right;
    round.wrong += result.settings && !right;
  }
  return round;
}

// The same exchange by hand: a broadcast, then per device the five queries
// one after another (and the final query, not waited for), BARE_IN_FLIGHT
// devices at a time.
Round BareInventory(std::size_t devices, const Mode& mode) {
  const auto start = Clock::now();
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  posix::RequestReceiveBuffer(fd, client::WANTED_RECEIVE_BUFFER);
  sockaddr_in address{AF_INET, htons(mode.localPort), {htonl(HOST)}, {}};
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  auto sendTo = [&](protocol::Ipv4 to, const protocol::Bytes& frame) {
    sockaddr_in peer{AF_INET, htons(DEVICE_PORT), {htonl(to)}, {}};
    sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
  };
  std::vector<protocol::Bytes> queries;
  for (std::uint8_t code : CHAIN) queries.push_back(protocol::BuildCommandFrame(code));
  const protocol::Bytes final = protocol::BuildCommandFrame(protocol::CMD_QUERY_FINAL);

  std::vector<protocol::Ipv4> found;
  std::unordered_map<protocol::Ipv4, std::size_t> step;  // next reply awaited per device in flight
  std::size_t next = 0, done = 0;
  bool searching = true;
  auto lastFound = Clock::now();
  sendTo(0xFFFFFFFFu, protocol::BuildCommandFrame(protocol::CMD_SEARCH));
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  std::uint8_t datagram[2048];
  while (done < devices && Clock::now() < deadline) {
    while (!searching && next < found.size() && step.size() < BARE_IN_FLIGHT) {
      step[found[next]] = 0;
      sendTo(found[next++], queries[0]);
    }
    // Replies a full buffer dropped never come: the search ends when they stop.
    if (searching && !found.empty() && Clock::now() - lastFound > std::chrono::milliseconds(300)) searching = false;
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 8) continue;
    const protocol::Ipv4 sender = ntohl(from.sin_addr.s_addr);
    if (datagram[1] == protocol::CMD_SEARCH) {
      found.push_back(sender);
      lastFound = Clock::now();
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
  Round round;
  round.milliseconds = Since(start);
  round.found = done;
  return round;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::size_t Median(std::vector<std::size_t> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Brings a lab of `devices` up with the simulator and enters its host side;
// false (having said why, with the exit status) when it cannot.
struct Lab {
  std::unique_ptr<lab::LabNetwork> network;
  std::optional<lab::NamespaceScope> inHost;  // left before the lab goes down
};

bool Enter(Lab& lab, const Profile& profile, int* status) {
  lab.network = std::make_unique<lab::LabNetwork>(profile.devices, profile.impairment);
  if (lab.network->GetStatus() != lab::LabNetwork::Status::Ready) {
    std::printf("skipped: %s\n", lab.network->Error().c_str());
    *status = 0;
    return false;
  }
  std::string error;
  std::vector<std::string> arguments{"--log", "/dev/null"};
  for (const std::string& fault : profile.faults) {
    arguments.push_back("--fault");
    arguments.push_back(fault);
  }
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

// One profile in one mode: the medians of the rounds, one line. False when a
// round missed a device or read one wrong.
bool BenchMode(const Profile& profile, const Mode& mode, int rounds) {
  posix::CapReceiveBufferForTesting(mode.receiveBufferCap);
  const auto devices = static_cast<std::size_t>(profile.devices);
  if (profile.bare) BareInventory(devices, mode);  // warms the neighbour table and caches
  std::vector<double> engine, search, bare;
  std::vector<std::size_t> tries, resends, duplicates, late, stray, inFlight;
  std::size_t missing = 0, wrong = 0, bareMissing = 0;
  for (int r = 0; r < rounds; ++r) {
    const Round e = EngineInventory(profile, mode);
    engine.push_back(e.milliseconds);
    search.push_back(e.searchMilliseconds);
    tries.push_back(e.counts.tries);
    resends.push_back(e.counts.resends);
    duplicates.push_back(e.counts.duplicates);
    late.push_back(e.counts.lateAfterResend);
    stray.push_back(e.counts.stray);
    inFlight.push_back(e.counts.mostInFlight);
    missing = std::max(missing, devices - e.found);
    wrong = std::max(wrong, e.wrong);
    if (profile.bare) {
      const Round b = BareInventory(devices, mode);
      bare.push_back(b.milliseconds);
      bareMissing = std::max(bareMissing, devices - b.found);
    }
  }
  const double e = Median(engine);
  // The floor: the bare loop of the same run, or the chain's own latency
  // (the search's round trip and the five queries').
  const double floor = profile.bare ? Median(bare) : 6.0 * profile.lateMs;
  std::printf("%-12s %-5s %9.0f %9.0f %9.0f %6.2fx %7zu %7zu %5zu %5zu %5zu %6zu  %zu/%s%s\n", profile.name, mode.name,
              e, Median(search), floor, e / floor, Median(tries), Median(resends), Median(duplicates), Median(late),
              Median(stray), Median(inFlight), missing, profile.bare ? std::to_string(bareMissing).c_str() : "-",
              wrong ? (" (" + std::to_string(wrong) + " read wrong)").c_str() : "");
  std::fflush(stdout);
  posix::CapReceiveBufferForTesting(0);
  return missing == 0 && wrong == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const Profile profiles[] = {
      {"clean 500", 500, "", {}, false, true, 0},
      {"clean 2000", 2000, "", {}, false, true, 0},
      {"lossy 2000", 2000, "loss 10% duplicate 5%", {"delay=300,share=25"}, true, false, 300},
      {"slow 2000", 2000, "loss 2%", {"delay=150"}, true, false, 150},
  };
  std::printf("Medians of %d rounds; times in ms from the search to the last setting read; floor: the bare loop "
              "(clean) or six round trips at the devices' delay.\n",
              rounds);
  std::printf("%-12s %-5s %9s %9s %9s %7s %7s %7s %5s %5s %5s %6s  %s\n", "profile", "as", "engine", "search", "floor",
              "ratio", "tries", "resent", "dups", "late", "stray", "flight", "missing (engine/bare)");
  bool allRead = true;
  for (const Profile& profile : profiles) {
    Lab lab;
    int status = 0;
    if (!Enter(lab, profile, &status)) return status;
    for (const Mode& mode : MODES) allRead = BenchMode(profile, mode, rounds) && allRead;
  }
  return allRead ? 0 : 1;
}
