// SPDX-License-Identifier: MIT
#pragma once
// When each datagram of a search goes out, and where: one round to every
// destination (the limited broadcast, a subnet's directed broadcast, or every
// host of a swept range), at most `rate` datagrams a second, then further
// rounds, each `wait / rounds` after the last one finished sending. From the
// second round on an address that already answered is not sent to again;
// listening ends `wait / rounds` after the last round.
//
// With one destination sent at once this is the plain search: K rounds
// spread evenly over the wait.

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "client/Link.h"

namespace client {

class SearchSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  // Each destination costs `copies` datagrams (one from each local address a
  // search is sent from), so with several the destinations come slower and
  // the datagrams still keep to `rate`.
  SearchSchedule(std::vector<protocol::Ipv4> destinations, int rounds, int rate, std::chrono::milliseconds wait,
                 Clock::time_point start, int copies = 1);

  // Sends what is due by `now` through `send`, leaving out, after the first
  // round, the addresses for which `answered` says yes.
  void SendDue(Clock::time_point now, const std::function<bool(protocol::Ipv4)>& answered,
               const std::function<void(protocol::Ipv4)>& send);

  // When SendDue has something to do next; End() once every round is sent.
  Clock::time_point NextDue() const;
  // When listening ends: known once the last round is sent, until then later
  // than any time that could come.
  Clock::time_point End() const;

  std::size_t Done() const;   // destinations sent to or left out, over all rounds
  std::size_t Total() const;  // destinations times rounds

 private:
  std::vector<protocol::Ipv4> destinations_;
  int rounds_;
  Clock::duration interval_;  // between two datagrams; zero without a rate
  Clock::duration spacing_;   // between the end of a round and the next one, or the end of listening
  int round_ = 0;
  std::size_t next_ = 0;  // in destinations_, in the current round
  Clock::time_point roundStart_;
  Clock::time_point nextSend_;
  Clock::time_point end_ = Clock::time_point::max();
};

}  // namespace client
