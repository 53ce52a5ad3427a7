// SPDX-License-Identifier: MIT
// The lab's lossy link (lab.sh --impair "loss P% duplicate Q%") delivers the
// rates it names, in both directions: of N numbered datagrams about P% never
// arrive, about Q% of those that do arrive twice, and none arrives more than
// twice (a copy is never lost or doubled again on its way out).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/lab/LabNetwork.h"

namespace {

constexpr double LOSS = 0.30;
constexpr double DUPLICATE = 0.50;
constexpr int DATAGRAMS = 2000;  // per direction
constexpr int BURST = 50;        // sent before the receiver drains them, well within its buffer
constexpr auto QUIET = std::chrono::milliseconds(100);

// Five standard deviations of a share measured over `n` trials of chance
// `p`: a correct link fails this about once in a million runs, while a link
// that drops 44% where 30% was asked (n = 2000) misses it by far.
double Tolerance(double p, int n) { return 5.0 * std::sqrt(p * (1.0 - p) / n); }

std::vector<std::uint8_t> Numbered(std::uint32_t n) {
  return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
          static_cast<std::uint8_t>(n)};
}

std::uint32_t NumberOf(const lab::Datagram& d) {
  if (d.bytes.size() != 4) return UINT32_MAX;
  return (std::uint32_t{d.bytes[0]} << 24) | (std::uint32_t{d.bytes[1]} << 16) | (std::uint32_t{d.bytes[2]} << 8) |
         d.bytes[3];
}

struct Link {
  lab::UdpTestClient* from;
  lab::UdpTestClient* to;
  std::string toAddress;
};

// Drains `to` until it has been quiet for a while; counts each number seen.
void Drain(const Link& link, std::map<std::uint32_t, int>* times) {
  for (lab::Datagram d; link.to->Receive(&d, QUIET);) ++(*times)[NumberOf(d)];
}

// Until the first datagram gets through: the host must learn the device's
// MAC first, and the lossy link may take an ARP exchange or its answer.
bool WarmUp(const Link& link) {
  const std::uint32_t warmUp = UINT32_MAX - 1;
  std::map<std::uint32_t, int> times;
  for (int attempt = 0; attempt < 50 && times.empty(); ++attempt) {
    link.from->Send(Numbered(warmUp), link.toAddress, link.to->LocalPort());
    Drain(link, &times);
  }
  return !times.empty();
}

TEST(LabImpairment, DeliversTheLossAndDuplicationItNames) {
  char impairment[64];
  std::snprintf(impairment, sizeof impairment, "loss %d%% duplicate %d%%", static_cast<int>(LOSS * 100),
                static_cast<int>(DUPLICATE * 100));
  lab::LabNetwork lab(1, impairment);
  CHRONEL_REQUIRE_LAB(lab);

  std::string error;
  std::unique_ptr<lab::UdpTestClient> host, device;
  {
    const auto in = lab.EnterHost(&error);
    ASSERT_TRUE(in.Entered()) << error;
    host = std::make_unique<lab::UdpTestClient>(lab::HOST_ADDRESS);
  }
  {
    const auto in = lab.EnterDevice(&error);
    ASSERT_TRUE(in.Entered()) << error;
    device = std::make_unique<lab::UdpTestClient>(lab::DeviceAddress(0));
  }

  const struct {
    const char* direction;
    Link link;
  } cases[] = {
      {"host to device", {host.get(), device.get(), lab::DeviceAddress(0)}},
      {"device to host", {device.get(), host.get(), lab::HOST_ADDRESS}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    ASSERT_TRUE(WarmUp(c.link)) << "nothing got through";
    std::map<std::uint32_t, int> times;
    for (int first = 0; first < DATAGRAMS; first += BURST) {
      for (int n = first; n < first + BURST; ++n) {
        ASSERT_TRUE(c.link.from->Send(Numbered(static_cast<std::uint32_t>(n)), c.link.toAddress,
                                      c.link.to->LocalPort()));
      }
      Drain(c.link, &times);
    }
    times.erase(UINT32_MAX - 1);  // a late copy of the warm-up datagram

    int arrived = 0;
    int copies = 0;
    int mostTimes = 0;
    for (const auto& [number, count] : times) {
      ASSERT_LT(number, static_cast<std::uint32_t>(DATAGRAMS)) << "a datagram nobody sent";
      ++arrived;
      copies += count - 1;
      mostTimes = std::max(mostTimes, count);
    }
    const double lost = 1.0 - static_cast<double>(arrived) / DATAGRAMS;
    const double doubled = static_cast<double>(copies) / arrived;
    std::printf("%s: %d of %d datagrams lost (%.1f%%), %d of %d arrivals doubled (%.1f%%)\n", c.direction,
                DATAGRAMS - arrived, DATAGRAMS, 100 * lost, copies, arrived, 100 * doubled);
    EXPECT_LE(mostTimes, 2) << "a copy was doubled again";
    EXPECT_NEAR(lost, LOSS, Tolerance(LOSS, DATAGRAMS));
    EXPECT_NEAR(doubled, DUPLICATE, Tolerance(DUPLICATE, arrived));
  }
}

}  // namespace
