// SPDX-License-Identifier: MIT
// When a search's datagrams go out: the pace, the rounds, who is asked again.
#include <gtest/gtest.h>

#include <set>

#include "client/SearchSchedule.h"

namespace client {
namespace {

using namespace std::chrono_literals;
using Clock = SearchSchedule::Clock;

struct Sent {
  protocol::Ipv4 destination;
  Clock::duration at;
};

// Runs a schedule on a clock of its own, in 1 ms ticks, answering for the
// destinations in `answering`; gives every send and when listening ended.
std::vector<Sent> Play(SearchSchedule& schedule, Clock::time_point start, const std::set<protocol::Ipv4>& answering,
                       Clock::duration* end) {
  std::vector<Sent> sent;
  std::set<protocol::Ipv4> answered;
  for (Clock::time_point now = start; now < schedule.End() && now < start + 60s; now += 1ms) {
    EXPECT_GE(schedule.NextDue(), now - 1ms) << "a send was left overdue";
    schedule.SendDue(now, [&](protocol::Ipv4 a) { return answered.contains(a); },
                     [&](protocol::Ipv4 a) {
                       sent.push_back({a, now - start});
                       if (answering.contains(a)) answered.insert(a);
                     });
  }
  *end = schedule.End() - start;
  return sent;
}

TEST(SearchScheduleTest, OneBroadcastRoundsSpreadOverTheWait) {
  const Clock::time_point start{};
  SearchSchedule schedule({0xFFFFFFFFu}, 4, 0, 1000ms, start);
  Clock::duration end{};
  const auto sent = Play(schedule, start, {}, &end);  // answers come from devices, never from the broadcast address
  ASSERT_EQ(sent.size(), 4u);
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].at, 250ms * static_cast<int>(i));
  EXPECT_EQ(end, 1000ms);
  EXPECT_EQ(schedule.Done(), schedule.Total());
}

TEST(SearchScheduleTest, ASweepIsPacedAndAsksAgainOnlyTheSilent) {
  const Clock::time_point start{};
  const std::vector<protocol::Ipv4> hosts{1, 2, 3, 4, 5};
  SearchSchedule schedule(hosts, 3, 100, 300ms, start);  // 10 ms apart, rounds 100 ms apart
  Clock::duration end{};
  const auto sent = Play(schedule, start, {1, 3, 5}, &end);
  std::vector<protocol::Ipv4> order;
  for (const Sent& s : sent) order.push_back(s.destination);
  EXPECT_EQ(order, (std::vector<protocol::Ipv4>{1, 2, 3, 4, 5, 2, 4, 2, 4}));
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(sent[i].at - sent[i - 1].at, 10ms) << "datagram " << i;
  EXPECT_EQ(sent[5].at, 50ms + 100ms) << "the second round a spacing after the first finished";
  EXPECT_EQ(sent[6].at, sent[5].at + 10ms);
  EXPECT_EQ(sent[7].at, sent[6].at + 10ms + 100ms);
  EXPECT_EQ(end, sent[8].at + 10ms + 100ms) << "listening goes on a spacing after the last round";
}

// A sweep sent from three local addresses sends three datagrams per host:
// the hosts come three times slower, so the datagrams keep to the rate.
TEST(SearchScheduleTest, TheRateCountsEveryCopyOfADatagram) {
  const Clock::time_point start{};
  SearchSchedule schedule({1, 2, 3}, 1, 100, 100ms, start, 3);
  Clock::duration end{};
  const auto sent = Play(schedule, start, {}, &end);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].at - sent[0].at, 30ms);
  EXPECT_EQ(sent[2].at - sent[1].at, 30ms);
}

TEST(SearchScheduleTest, ProgressCountsLeftOutAddressesAsDone) {
  const Clock::time_point start{};
  SearchSchedule schedule({1, 2}, 2, 0, 100ms, start);
  EXPECT_EQ(schedule.Total(), 4u);
  schedule.SendDue(start, [](protocol::Ipv4) { return true; }, [](protocol::Ipv4) {});
  EXPECT_EQ(schedule.Done(), 2u);
  schedule.SendDue(start + 50ms, [](protocol::Ipv4) { return true; }, [](protocol::Ipv4) { ADD_FAILURE() << "asked again"; });
  EXPECT_EQ(schedule.Done(), 4u);
  EXPECT_EQ(schedule.End(), start + 100ms);
}

}  // namespace
}  // namespace client
