// SPDX-License-Identifier: MIT
#pragma once
// How long to wait for one device's answer before asking again, learned from
// its round trips the way TCP times its retransmissions: a smoothed round
// trip and its variation, the timeout doubled after each one that ran out,
// kept between a floor and a ceiling. Until the device has answered once the
// timeout is the initial one.

#include <chrono>

namespace client {

class RoundTripTimer {
 public:
  using Duration = std::chrono::steady_clock::duration;

  RoundTripTimer(Duration initial, Duration floor, Duration ceiling);

  // A round trip measured on a try that was sent once: an answer to a resent
  // try could answer either send, so it is never a sample. Ends any backoff.
  void Sample(Duration roundTrip);
  // A try ran out: the next one waits twice as long, up to the ceiling.
  void BackOff();
  Duration Timeout() const { return timeout_; }
  bool Measured() const { return measured_; }

 private:
  void Recompute();

  Duration floor_, ceiling_;
  Duration smoothed_{}, variation_{};
  Duration timeout_;
  bool measured_ = false;
};

}  // namespace client
