// SPDX-License-Identifier: MIT
#include "client/SearchSchedule.h"

#include <algorithm>

namespace client {
namespace {

// The time between two destinations: `copies` datagrams at `rate` a second.
SearchSchedule::Clock::duration IntervalFor(int rate, int copies) {
  // No rate means no pacing: a whole round is due at once.
  if (rate <= 0) return SearchSchedule::Clock::duration::zero();
  // At 100 datagrams a second and 2 copies, destinations are 20 ms apart.
  return std::chrono::duration_cast<SearchSchedule::Clock::duration>(std::chrono::seconds(1)) * std::max(1, copies) / rate;
}

}  // namespace

SearchSchedule::SearchSchedule(std::vector<protocol::Ipv4> destinations, int rounds, int rate, std::chrono::milliseconds wait,
                               Clock::time_point start, int copies)
    : destinations_(std::move(destinations)),
      rounds_(std::max(1, rounds)),
      interval_(IntervalFor(rate, copies)),
      spacing_(std::chrono::duration_cast<Clock::duration>(wait) / rounds_),
      roundStart_(start),
      nextSend_(start) {
  // With nothing to send, the end is fixed here; that also keeps SendDue out of its loop, which
  // would index an empty list.
  if (destinations_.empty()) end_ = start + spacing_ * rounds_;
}

void SearchSchedule::SendDue(Clock::time_point now, const std::function<bool(protocol::Ipv4)>& answered,
                             const std::function<void(protocol::Ipv4)>& send) {
  // A late call catches up by sending everything that has come due. `end_` still at its maximum
  // marks that rounds remain.
  while (end_ == Clock::time_point::max() && now >= roundStart_ && now >= nextSend_) {
    const protocol::Ipv4 destination = destinations_[next_++];
    if (round_ == 0 || !answered(destination)) {
      send(destination);
      // Advances from the planned time, not from `now`, so late calls do not lower the average
      // rate. An address left out uses up no interval.
      nextSend_ += interval_;
    }
    if (next_ < destinations_.size()) continue;
    // The round is sent: the next one (or the end of listening) a spacing later.
    const Clock::time_point finished = std::max(now, nextSend_);
    // Rewound together with the step of `round_`, so Done keeps counting evenly across rounds.
    next_ = 0;
    if (++round_ == rounds_) {
      end_ = finished + spacing_;
    } else {
      roundStart_ = finished + spacing_;
      nextSend_ = roundStart_;
    }
  }
}

SearchSchedule::Clock::time_point SearchSchedule::NextDue() const {
  return end_ != Clock::time_point::max() ? end_ : std::max(roundStart_, nextSend_);
}

SearchSchedule::Clock::time_point SearchSchedule::End() const { return end_; }

std::size_t SearchSchedule::Done() const {
  // With 10 destinations, in the second round (`round_` 1) after 4 of them, this is 14.
  return end_ != Clock::time_point::max() ? Total() : static_cast<std::size_t>(round_) * destinations_.size() + next_;
}

std::size_t SearchSchedule::Total() const { return destinations_.size() * static_cast<std::size_t>(rounds_); }

}  // namespace client
