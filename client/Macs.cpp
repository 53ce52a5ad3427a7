// SPDX-License-Identifier: MIT
// Hearing every MAC behind an address: a MAC query per peer, and every MAC
// reply from that peer taken until the timeout.
#include <poll.h>

#include <algorithm>
#include <map>

#include "client/Client.h"
#include "protocol/Frame.h"

namespace client {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// Each peer keeps one position throughout: `heard`, `streams` and the values in `index` all use
// its place in `peers`. The result therefore has one list per peer in the caller's order, left
// empty where no MAC was heard.
std::vector<std::vector<protocol::Mac>> HearMacs(Link& link, const std::vector<Peer>& peers, const ExchangeOptions& options) {
  std::vector<std::vector<protocol::Mac>> heard(peers.size());
  std::map<std::uint64_t, std::size_t> index;
  // A key listed twice keeps its first position, so its replies are filed only there.
  for (std::size_t i = 0; i < peers.size(); ++i) index.emplace(PeerKey(peers[i]), i);
  std::vector<ReplyStream> streams(peers.size());
  const protocol::Bytes query = protocol::BuildCommandFrame(protocol::CMD_QUERY_MAC);
  const auto trace = [&](TraceDirection direction, const Peer& peer, const std::uint8_t* bytes, std::size_t length) {
    if (options.trace) options.trace(TraceEvent{direction, link.Name(peer), bytes, length});
  };

  // The first asking is not a retry: with `retries` 2 there are up to three rounds.
  for (int round = 0; round <= options.retries; ++round) {
    bool asked = false;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      // One MAC is enough to leave a peer out of later rounds, though its further replies are
      // still taken while others are asked.
      if (!heard[i].empty()) continue;
      trace(TraceDirection::Sent, peers[i], query.data(), query.size());
      link.Send(peers[i], query);
      asked = true;
    }
    if (!asked) break;
    // The wait is not cut short by a reply, because nothing tells how many devices share an
    // address.
    const auto end = Clock::now() + options.timeout;
    while (true) {
      // Rounded up, so a remainder of 0.4 ms waits 1 ms instead of counting as time over.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
      pollfd readable{link.Fd(), POLLIN, 0};
      if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) <= 0) break;
      link.Drain([&](const Peer& from, const std::uint8_t* bytes, std::size_t length) {
        const auto found = index.find(PeerKey(from));
        trace(found == index.end() ? TraceDirection::Ignored : TraceDirection::Received, from, bytes, length);
        if (found == index.end()) return;
        std::vector<protocol::FrameParts> replies;
        // The stream outlives the datagram and the round, so a reply split over two datagrams is
        // still joined.
        streams[found->second].Feed(bytes, length, replies);
        std::vector<protocol::Mac>& macs = heard[found->second];
        for (const protocol::FrameParts& reply : replies) {
          if (reply.code != protocol::CMD_QUERY_MAC) continue;
          protocol::Mac mac{};
          std::copy(reply.payload.begin(), reply.payload.end(), mac.begin());
          // A device asked again, or answering twice, is listed once.
          if (std::find(macs.begin(), macs.end(), mac) == macs.end()) macs.push_back(mac);
        }
      });
    }
  }
  return heard;
}

std::string DescribeSharedAddress(std::vector<protocol::Mac> macs) {
  std::sort(macs.begin(), macs.end());  // in the same order however they were heard
  std::string text = "devices ";
  for (std::size_t i = 0; i < macs.size(); ++i) {
    // Three MACs read "A, B and C": at i = 1 a comma goes in, at i = 2 the last one gets " and ".
    if (i > 0) text += i + 1 == macs.size() ? " and " : ", ";
    text += protocol::FormatMac(macs[i]);
  }
  return text + " answer at this address";
}

}  // namespace client
