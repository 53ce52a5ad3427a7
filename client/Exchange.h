// SPDX-License-Identifier: MIT
#pragma once
// The engine under every client request: runs many exchanges over one link
// at once. An exchange is a list of steps with one peer; each step sends a
// command frame and waits for the reply that answers it, from that peer
// only. A step that gets no answer in time is sent again, a bounded number of
// times; an exchange whose step is never answered ends with an error and the
// others go on. One exchange per peer is in flight at a time.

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
  Bytes frame;
  bool awaitsReply = true;  // false: sent, and the exchange goes straight on
};

struct Exchange {
  Peer peer;
  std::vector<Step> steps;
  // Filled in by RunExchanges: one reply per step that awaits one, in order.
  std::vector<Reply> replies;
  std::string error;  // empty when every step was answered
};

enum class TraceDirection { Sent, Received, Ignored };

struct TraceEvent {
  TraceDirection direction;
  std::string peer;  // as the link names it
  const std::uint8_t* bytes;
  std::size_t length;
};

struct ExchangeOptions {
  std::chrono::milliseconds timeout{500};
  int retries = 2;                // sends after the first one, per step
  // Exchanges started and not yet ended. A receive buffer of the usual
  // 208 KiB on the far side (one host playing many devices, or a gateway)
  // overflows with about a hundred small datagrams at once; this stays below.
  std::size_t maxInFlight = 64;
  std::function<void(const TraceEvent&)> trace;          // every frame sent and every datagram read
  std::function<void(std::size_t done, std::size_t total)> progress;
};

// Runs every exchange to its end (answered, or out of retries). Peers must
// be distinct.
void RunExchanges(Link& link, std::vector<Exchange>& exchanges, const ExchangeOptions& options);

}  // namespace client
