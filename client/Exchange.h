// SPDX-License-Identifier: MIT
#pragma once
// The engine under every client request: runs many exchanges over one link
// at once. An exchange is a list of steps with one peer, sent one after
// another in their order; each step sends a command frame and waits for the
// reply that answers it, from that peer only.
//
// - A step's answer is only a frame read after that step was sent. What was
//   read before (bundled with the previous answer, waiting on the line, a
//   copy of an earlier answer) answers nothing: it is counted, and traced as
//   ignored.
// - Each try is timed out from the peer's own round trips (a smoothed round
//   trip and its variation, doubled after each timeout, between
//   minTimeout and maxTimeout); an answer to a resent try is no sample.
//   Before a peer's first answer a try waits `timeout`. A step is given up
//   only once (1 + retries) x timeout have passed since its first try.
// - A step unanswered after 1 + retries tries ends its exchange with an
//   error; the others go on.
// - The exchanges in flight (one per peer) start at initialInFlight, grow by
//   one with each answer up to maxInFlight, and halve (not below
//   minInFlight) when half of them in a row ran out with no answer between.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/Link.h"

namespace client {

struct Step {
  std::uint8_t command = 0;
  protocol::Bytes frame;
  bool awaitsReply = true;  // false: sent, and the exchange goes straight on
};

struct Exchange {
  Peer peer;
  std::vector<Step> steps;
  // Filled in by RunExchanges: one reply per step that awaits one, in order.
  std::vector<protocol::FrameParts> replies;
  std::string error;  // empty when every step was answered
};

enum class TraceDirection { Sent, Received, Ignored };

struct TraceEvent {
  TraceDirection direction;
  std::string peer;  // as the link names it
  const std::uint8_t* bytes;
  std::size_t length;
};

// What one run did.
struct ExchangeCounts {
  std::size_t tries = 0;            // frames sent that await an answer, resends included
  std::size_t resends = 0;          // of those, sent again after a timeout
  std::size_t duplicates = 0;       // more copies of an answer than its step had tries
  std::size_t lateAfterResend = 0;  // answers to a try that had been sent again, after the step was answered
  std::size_t stray = 0;            // frames from a peer asked that answer none of its steps sent so far
  std::size_t mostInFlight = 0;     // the most exchanges in flight at once
  ExchangeCounts& operator+=(const ExchangeCounts& other);
};

struct ExchangeOptions {
  // A try's wait before the peer has answered once; (1 + retries) times it
  // is the least time before a step is given up.
  std::chrono::milliseconds timeout{500};
  int retries = 2;  // sends after the first one, per step
  // Gentle by default: a loaded host or gateway can hold an answer for tens
  // of milliseconds, and a floor too close to the round trip turns that
  // into a burst of resends (the clean benchmark lost devices at 20 ms).
  std::chrono::milliseconds minTimeout{100};
  std::chrono::milliseconds maxTimeout{2000};
  // A receive buffer of the usual 208 KiB on the far side (one host playing
  // many devices, or a gateway) overflows with a few hundred small datagrams
  // at once; the window starts below that and grows only while answers come.
  std::size_t initialInFlight = 64;
  std::size_t minInFlight = 16;
  std::size_t maxInFlight = 128;
  std::function<void(const TraceEvent&)> trace;  // every frame sent and every datagram read
  std::function<void(std::size_t done, std::size_t total)> progress;
  std::function<void(const ExchangeCounts&)> counted;  // at the end of each run, with its counts
};

// Runs every exchange to its end (answered, or out of retries). Peers must
// be distinct.
void RunExchanges(Link& link, std::vector<Exchange>& exchanges, const ExchangeOptions& options);

}  // namespace client
