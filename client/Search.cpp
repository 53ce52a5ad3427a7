// SPDX-License-Identifier: MIT
// Discovery: a search from each local address (sent as SearchSchedule says),
// replies from anyone collected until the wait is over.
#include <poll.h>

#include <cerrno>
#include <cstring>

#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "client/Client.h"
#include "client/SearchSchedule.h"
#include "client/UdpLink.h"
#include "protocol/Frame.h"

namespace client {
namespace {

using Clock = std::chrono::steady_clock;
constexpr protocol::Ipv4 LIMITED_BROADCAST = 0xFFFFFFFFu;

}  // namespace

posix::Status Search(const SearchRequest& request, std::vector<SearchAnswer>& answers) {
  std::vector<std::unique_ptr<UdpLink>> links;
  for (const SearchSource& source : request.sources) {
    auto link = std::make_unique<UdpLink>();
    if (posix::Status opened = link->Open(source.local, request.localPort, source.interfaceName); !opened) {
      return opened;
    }
    links.push_back(std::move(link));
  }
  const protocol::Bytes search = protocol::BuildCommandFrame(protocol::CMD_SEARCH);
  std::vector<protocol::Ipv4> destinations = request.destinations;
  if (destinations.empty()) destinations.push_back(LIMITED_BROADCAST);
  SearchSchedule schedule(std::move(destinations), request.rounds, request.rate, request.wait, Clock::now(),
                          static_cast<int>(links.size()));
  std::set<protocol::Ipv4> answered;  // sources heard, not asked again in a later round
  std::string sendError;
  const auto send = [&](protocol::Ipv4 destination) {
    const Peer to{destination, request.devicePort};
    for (const auto& link : links) {
      if (request.trace) request.trace(TraceEvent{TraceDirection::Sent, link->Name(to), search.data(), search.size()});
      if (!link->Send(to, search) && sendError.empty()) {
        sendError = "cannot send the search from " + protocol::FormatIpv4(link->LocalAddress()) + " to " +
                    protocol::FormatIpv4(destination) + ": " + std::strerror(errno);
      }
    }
  };
  const auto hasAnswered = [&](protocol::Ipv4 destination) { return answered.contains(destination); };
  // However the search ends (the wait over, --expect met, a send failed), its
  // progress is complete, so a progress line is taken down.
  const auto finished = [&] {
    if (request.progress) request.progress(schedule.Total(), schedule.Total(), answered.size());
  };

  std::map<std::tuple<protocol::Ipv4, protocol::Ipv4, protocol::Ipv4>, std::size_t> seen;  // (device, source, local) -> index in answers
  // A reply may come in pieces: each sender's bytes are read as one stream,
  // per local address that hears them.
  std::map<std::tuple<std::size_t, protocol::Ipv4, std::uint16_t>, ReplyStream> streams;
  std::vector<pollfd> fds;
  for (const auto& link : links) fds.push_back(pollfd{link->Fd(), POLLIN, 0});
  while (request.expected == 0 || answers.size() < request.expected) {
    schedule.SendDue(Clock::now(), hasAnswered, send);
    if (request.progress) request.progress(schedule.Done(), schedule.Total(), answered.size());
    // A broadcast that cannot leave at all is an error; one host of a sweep
    // that cannot be reached (no route, a refusal) is not.
    if (!sendError.empty() && request.destinations.size() <= 1) {
      finished();
      return posix::Failed{sendError};
    }
    if (Clock::now() >= schedule.End()) break;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(schedule.NextDue() - Clock::now()).count();
    if (poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, left))) < 0) break;
    for (std::size_t i = 0; i < links.size(); ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      UdpLink& link = *links[i];
      link.Drain([&](const Peer& from, const std::uint8_t* bytes, std::size_t length) {
        bool useful = false;
        std::vector<protocol::FrameParts> replies;
        if (from.port == request.devicePort) {
          ReplyStream& stream = streams[std::make_tuple(i, from.address, from.port)];
          stream.Feed(bytes, length, replies);
          useful = stream.Holding();  // the first piece of a reply
        }
        for (const protocol::FrameParts& reply : replies) {
          if (reply.code != protocol::CMD_SEARCH) continue;
          useful = true;
          const auto key = std::make_tuple(protocol::AddressFrom(reply.payload.data()), from.address, link.LocalAddress());
          const auto [at, added] = seen.emplace(key, answers.size());
          if (added) answers.push_back(SearchAnswer{std::get<0>(key), from.address, link.LocalAddress(), 0});
          answered.insert(from.address);
          ++answers[at->second].count;
        }
        if (request.trace) {
          request.trace(TraceEvent{useful ? TraceDirection::Received : TraceDirection::Ignored, link.Name(from), bytes,
                                   length});
        }
      });
    }
  }
  finished();
  return posix::Done{};
}

}  // namespace client
