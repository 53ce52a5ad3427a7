// SPDX-License-Identifier: MIT
#include "client/Exchange.h"

#include <poll.h>

#include <deque>
#include <unordered_map>

#include "protocol/Frame.h"

namespace client {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* LINK_LOST = "the link was lost";

// Every configuration command may be acknowledged with the one shared
// restart-required code, so a duplicated or late copy of one step's
// acknowledgement would answer the next configuration step too. After such an
// acknowledgement the device is first asked this query, whose reply has a
// code of its own; copies sent before it arrive before its reply and are
// passed over while it is awaited.
constexpr std::uint8_t FENCE_COMMAND = CMD_QUERY_IP_MODE;

struct Running {
  std::size_t step = 0;
  int sends = 0;          // of the current step
  unsigned serial = 0;    // bumps with every send, so old deadlines are stale
  bool fencing = false;   // the fence query is awaited before the current step is sent
  ReplyStream stream;
};

struct Deadline {
  Clock::time_point when;
  std::size_t exchange;
  unsigned serial;
};

class Runner {
 public:
  Runner(Link& link, std::vector<Exchange>& exchanges, const ExchangeOptions& options)
      : link_(link), exchanges_(exchanges), options_(options), running_(exchanges.size()) {}

  void Run() {
    if (link_.Lost()) FailAll(LINK_LOST);
    while (done_ < exchanges_.size()) {
      StartMore();
      if (active_.empty()) break;
      Wait();
      ExpireDeadlines();
    }
  }

 private:
  void StartMore() {
    while (next_ < exchanges_.size() && active_.size() < options_.maxInFlight) {
      const std::size_t index = next_++;
      active_.emplace(PeerKey(exchanges_[index].peer), index);
      SendStep(index);
    }
  }

  // Sends the current step; steps that await nothing go straight on.
  void SendStep(std::size_t index) {
    Exchange& exchange = exchanges_[index];
    Running& state = running_[index];
    while (state.step < exchange.steps.size()) {
      const Step& step = exchange.steps[state.step];
      Trace(TraceDirection::Sent, exchange.peer, step.frame.data(), step.frame.size());
      link_.Send(exchange.peer, step.frame);  // a lost send is a lost frame: the deadline retries it
      if (link_.Lost()) {
        FailAll(LINK_LOST);
        return;
      }
      if (step.awaitsReply) {
        ++state.sends;
        deadlines_.push_back(Deadline{Clock::now() + options_.timeout, index, ++state.serial});
        return;
      }
      ++state.step;
    }
    Finish(index);
  }

  // Sends the fence query, awaited before the current step goes out.
  void SendFence(std::size_t index) {
    static const Bytes fence = BuildCommandFrame(FENCE_COMMAND);
    Exchange& exchange = exchanges_[index];
    Running& state = running_[index];
    Trace(TraceDirection::Sent, exchange.peer, fence.data(), fence.size());
    link_.Send(exchange.peer, fence);
    if (link_.Lost()) {
      FailAll(LINK_LOST);
      return;
    }
    ++state.sends;
    deadlines_.push_back(Deadline{Clock::now() + options_.timeout, index, ++state.serial});
  }

  // Whether the next step could be answered by a copy of `answer`, which
  // answered the step before it with a code other than that step's own.
  bool NeedsFence(const Exchange& exchange, const Running& state, const Reply& answer, std::uint8_t answered) const {
    return answer.code != answered && state.step < exchange.steps.size() &&
           Answers(exchange.steps[state.step].command, answer);
  }

  void Finish(std::size_t index) {
    active_.erase(PeerKey(exchanges_[index].peer));
    ++running_[index].serial;
    ++done_;
    if (options_.progress) options_.progress(done_, exchanges_.size());
  }

  void Wait() {
    while (!deadlines_.empty() && deadlines_.front().serial != running_[deadlines_.front().exchange].serial) {
      deadlines_.pop_front();
    }
    int waitMs = -1;
    if (!deadlines_.empty()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadlines_.front().when - Clock::now());
      waitMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }
    pollfd readable{link_.Fd(), POLLIN, 0};
    if (poll(&readable, 1, waitMs) <= 0) return;
    if ((readable.revents & POLLIN) == 0) {
      FailAll(LINK_LOST);
      return;
    }
    link_.Drain([this](const Peer& from, const std::uint8_t* bytes, std::size_t length) {
      Take(from, bytes, length);
    });
    // Replies read before it went are taken; what is still waiting fails.
    if (link_.Lost()) FailAll(LINK_LOST);
  }

  void Take(const Peer& from, const std::uint8_t* bytes, std::size_t length) {
    const auto found = active_.find(PeerKey(from));
    if (found == active_.end()) {
      Trace(TraceDirection::Ignored, from, bytes, length);  // not a device we asked
      return;
    }
    Trace(TraceDirection::Received, from, bytes, length);
    const std::size_t index = found->second;
    std::vector<Reply> replies;
    running_[index].stream.Feed(bytes, length, replies);
    for (Reply& reply : replies) {
      Exchange& exchange = exchanges_[index];
      Running& state = running_[index];
      if (state.fencing) {
        if (reply.code != FENCE_COMMAND) continue;  // a copy of an earlier acknowledgement
        state.fencing = false;
        state.sends = 0;
        SendStep(index);
        if (!active_.contains(PeerKey(from))) return;
        continue;
      }
      if (state.step >= exchange.steps.size() || !Answers(exchange.steps[state.step].command, reply)) continue;
      const std::uint8_t answered = exchange.steps[state.step].command;
      exchange.replies.push_back(reply);
      ++state.step;
      state.sends = 0;
      if (NeedsFence(exchange, state, reply, answered)) {
        state.fencing = true;
        SendFence(index);
        continue;
      }
      SendStep(index);
      if (!active_.contains(PeerKey(from))) return;
    }
  }

  void ExpireDeadlines() {
    const auto now = Clock::now();
    while (!deadlines_.empty() && deadlines_.front().when <= now) {
      const Deadline deadline = deadlines_.front();
      deadlines_.pop_front();
      Running& state = running_[deadline.exchange];
      if (deadline.serial != state.serial) continue;
      Exchange& exchange = exchanges_[deadline.exchange];
      if (state.sends <= options_.retries) {
        state.stream.Clear();  // the same step again, from a clean start
        if (state.fencing) {
          SendFence(deadline.exchange);
        } else {
          SendStep(deadline.exchange);
        }
        continue;
      }
      const std::uint8_t unanswered = state.fencing ? FENCE_COMMAND : exchange.steps[state.step].command;
      exchange.error = "no answer to " + protocol::CommandName(unanswered) + " after " +
                       std::to_string(state.sends) + (state.sends == 1 ? " try" : " tries");
      Finish(deadline.exchange);
    }
  }

  void FailAll(const std::string& why) {
    for (std::size_t index = 0; index < exchanges_.size(); ++index) {
      const bool unfinished = index >= next_ || active_.contains(PeerKey(exchanges_[index].peer));
      if (!unfinished) continue;
      exchanges_[index].error = why;
      if (index < next_) active_.erase(PeerKey(exchanges_[index].peer));
      ++done_;
    }
    next_ = exchanges_.size();
    deadlines_.clear();
  }

  void Trace(TraceDirection direction, const Peer& peer, const std::uint8_t* bytes, std::size_t length) {
    if (options_.trace) options_.trace(TraceEvent{direction, link_.Name(peer), bytes, length});
  }

  Link& link_;
  std::vector<Exchange>& exchanges_;
  const ExchangeOptions& options_;
  std::vector<Running> running_;
  std::unordered_map<std::uint64_t, std::size_t> active_;
  std::deque<Deadline> deadlines_;  // in the order they fall due: one timeout for all
  std::size_t next_ = 0;
  std::size_t done_ = 0;
};

}  // namespace

void RunExchanges(Link& link, std::vector<Exchange>& exchanges, const ExchangeOptions& options) {
  for (Exchange& exchange : exchanges) {
    exchange.replies.clear();
    exchange.error.clear();
  }
  Runner(link, exchanges, options).Run();
}

}  // namespace client
