// SPDX-License-Identifier: MIT
#include "client/RoundTrip.h"

#include <algorithm>

namespace client {
namespace {

// The timer's granularity: the least margin above the smoothed round trip.
constexpr RoundTripTimer::Duration GRANULARITY = std::chrono::milliseconds(1);

}  // namespace

// The ceiling is raised to at least `initial`, otherwise the first BackOff could shorten the wait.
RoundTripTimer::RoundTripTimer(Duration initial, Duration floor, Duration ceiling)
    : floor_(floor), ceiling_(std::max(ceiling, initial)), timeout_(initial) {}

void RoundTripTimer::Sample(Duration roundTrip) {
  if (!measured_) {
    smoothed_ = roundTrip;
    // A first sample of 100 ms gives a variation of 50 ms and a timeout of 100 + 4 * 50 = 300 ms,
    // before clamping.
    variation_ = roundTrip / 2;
    measured_ = true;
  } else {
    const Duration error = smoothed_ > roundTrip ? smoothed_ - roundTrip : roundTrip - smoothed_;
    // Uses the error against the old smoothed value, so it must come before the next line.
    variation_ = (3 * variation_ + error) / 4;
    smoothed_ = (7 * smoothed_ + roundTrip) / 8;
  }
  Recompute();
}

void RoundTripTimer::BackOff() { timeout_ = std::min(2 * timeout_, ceiling_); }

void RoundTripTimer::Recompute() {
  timeout_ = std::clamp(smoothed_ + std::max(GRANULARITY, 4 * variation_), floor_, ceiling_);
}

}  // namespace client
