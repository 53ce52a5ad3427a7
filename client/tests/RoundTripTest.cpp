// SPDX-License-Identifier: MIT
// The retransmission timer: the initial wait until a round trip is measured,
// then the smoothed round trip plus four times its variation, between the
// floor and the ceiling; each timeout doubles it, a new sample ends that.
#include <gtest/gtest.h>

#include "client/RoundTrip.h"

namespace client {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

milliseconds Ms(RoundTripTimer::Duration duration) { return std::chrono::duration_cast<milliseconds>(duration); }

TEST(RoundTripTimer, FollowsTheRoundTripsBetweenFloorAndCeiling) {
  struct TimerCase {
    const char* name;
    std::vector<milliseconds> samples;
    int backOffs;
    milliseconds expected;
  };
  const TimerCase cases[] = {
      {"no sample: the initial wait", {}, 0, 500ms},
      {"no sample, backed off twice", {}, 2, 2000ms},
      {"one sample: the round trip and twice it", {100ms}, 0, 300ms},
      {"steady round trips: the variation shrinks", {100ms, 100ms, 100ms, 100ms}, 0, 184ms},
      {"a fast device: the floor", {1ms}, 0, 20ms},
      {"a slow one: the ceiling", {1500ms}, 0, 3000ms},
      {"backoff stops at the ceiling", {100ms}, 5, 3000ms},
      {"a sample after backoff starts afresh from the estimate", {100ms, 100ms}, 0, 250ms},
  };
  for (const TimerCase& c : cases) {
    RoundTripTimer timer(500ms, 20ms, 3000ms);
    for (const milliseconds sample : c.samples) {
      timer.BackOff();  // a sample ends any backoff before it
      timer.Sample(sample);
    }
    for (int i = 0; i < c.backOffs; ++i) timer.BackOff();
    EXPECT_EQ(Ms(timer.Timeout()), c.expected) << c.name;
    EXPECT_EQ(timer.Measured(), !c.samples.empty()) << c.name;
  }
}

TEST(RoundTripTimer, AnInitialWaitAboveTheCeilingRaisesIt) {
  RoundTripTimer timer(20000ms, 20ms, 2000ms);
  timer.BackOff();
  EXPECT_EQ(Ms(timer.Timeout()), 20000ms);
}

}  // namespace
}  // namespace client
