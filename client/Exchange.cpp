// SPDX-License-Identifier: MIT
#include "client/Exchange.h"

#include <poll.h>

#include <algorithm>
#include <queue>
#include <unordered_map>

#include "client/RoundTrip.h"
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
constexpr std::uint8_t FENCE_COMMAND = protocol::CMD_QUERY_IP_MODE;

// A command of an exchange that was answered (or sent without awaiting an
// answer): how often it was sent and how many answers to it were heard, to
// tell an answer to another try from a copy.
struct Answered {
  std::uint8_t command;
  int tries;
  int heard;
  bool awaited = true;
};

struct Running {
  explicit Running(const ExchangeOptions& options) : timer(options.timeout, options.minTimeout, options.maxTimeout) {}
  std::size_t step = 0;
  int sends = 0;          // of what is awaited now; 0 while it waits to be sent
  unsigned serial = 0;    // bumps with every send and answer, so old deadlines are stale
  bool fencing = false;   // the fence query is awaited before the current step is sent
  bool queued = false;    // in the list of what is sent at the next flush
  bool finished = false;
  std::uint64_t sentAfterRead = 0;  // the reads made before what is awaited now was first sent
  Clock::time_point firstSentAt{};  // its first send
  Clock::time_point sentAt{};       // its last send
  std::vector<Answered> answered;
  RoundTripTimer timer;
  ReplyStream stream;
};

struct Deadline {
  Clock::time_point when;
  std::size_t exchange;
  unsigned serial;
  bool operator>(const Deadline& other) const { return when > other.when; }
};

// How many exchanges may be in flight: one more with each answer, half as
// many once half of them in a row ran out with no answer between.
class Window {
 public:
  explicit Window(const ExchangeOptions& options)
      : least_(std::max<std::size_t>(1, std::min(options.minInFlight, options.maxInFlight))),
        most_(std::max(least_, options.maxInFlight)),
        limit_(std::clamp(options.initialInFlight, least_, most_)) {}

  void Answered() {
    silentInARow_ = 0;
    limit_ = std::min(most_, limit_ + 1);
  }
  void RanOut() {
    if (++silentInARow_ < (limit_ + 1) / 2) return;
    limit_ = std::max(least_, limit_ / 2);
    silentInARow_ = 0;
  }
  std::size_t Limit() const { return limit_; }

 private:
  std::size_t least_, most_, limit_;
  std::size_t silentInARow_ = 0;
};

class Runner {
 public:
  Runner(Link& link, std::vector<Exchange>& exchanges, const ExchangeOptions& options)
      : link_(link), exchanges_(exchanges), options_(options), window_(options) {
    running_.reserve(exchanges.size());
    for (std::size_t i = 0; i < exchanges.size(); ++i) running_.emplace_back(options);
  }

  ExchangeCounts Run() {
    if (link_.Lost()) FailAll(LINK_LOST);
    while (done_ < exchanges_.size()) {
      StartMore();
      Flush();
      if (next_ < exchanges_.size() && active_ < window_.Limit()) continue;  // room was made while flushing
      if (done_ >= exchanges_.size()) break;
      Wait();
      ExpireDeadlines();
    }
    return counts_;
  }

 private:
  void StartMore() {
    while (next_ < exchanges_.size() && active_ < window_.Limit()) {
      const std::size_t index = next_++;
      known_.emplace(PeerKey(exchanges_[index].peer), index);
      ++active_;
      counts_.mostInFlight = std::max(counts_.mostInFlight, active_);
      Queue(index);
    }
  }

  void Queue(std::size_t index) {
    if (running_[index].queued) return;
    running_[index].queued = true;
    pending_.push_back(index);
  }

  // Reads what is waiting first: it was sent before the frames going out now,
  // so it answers none of them. Then sends everything due.
  void Flush() {
    if (pending_.empty()) return;
    Read();
    std::vector<std::size_t> due;
    due.swap(pending_);
    for (const std::size_t index : due) {
      if (done_ >= exchanges_.size()) return;
      Send(index);
    }
  }

  // Sends what the exchange awaits now; steps that await nothing go straight on.
  void Send(std::size_t index) {
    Exchange& exchange = exchanges_[index];
    Running& state = running_[index];
    state.queued = false;
    if (state.finished) return;
    if (state.fencing) {
      static const protocol::Bytes fence = protocol::BuildCommandFrame(FENCE_COMMAND);
      if (SendFrame(exchange.peer, fence)) Await(index);
      return;
    }
    while (state.step < exchange.steps.size()) {
      const Step& step = exchange.steps[state.step];
      if (!SendFrame(exchange.peer, step.frame)) return;
      if (step.awaitsReply) {
        Await(index);
        return;
      }
      state.answered.push_back(Answered{step.command, 1, 0, false});  // its answer, if any, is no stray
      ++state.step;
    }
    Finish(index);
  }

  // False when the link went away with it.
  bool SendFrame(const Peer& peer, const protocol::Bytes& frame) {
    Trace(TraceDirection::Sent, peer, frame.data(), frame.size());
    link_.Send(peer, frame);  // a lost send is a lost frame: the deadline retries it
    if (!link_.Lost()) return true;
    FailAll(LINK_LOST);
    return false;
  }

  void Await(std::size_t index) {
    Running& state = running_[index];
    const auto now = Clock::now();
    if (state.sends == 0) {
      state.sentAfterRead = reads_;
      state.firstSentAt = now;
    } else {
      ++counts_.resends;
    }
    state.stream.Clear();  // a frame begun before this send is no answer to it
    ++state.sends;
    ++counts_.tries;
    state.sentAt = now;
    Clock::time_point due = now + state.timer.Timeout();
    // Early tries go as fast as the round trips allow; giving up waits as
    // long as fixed waits of `timeout` per try would have.
    if (state.sends > options_.retries) due = std::max(due, state.firstSentAt + (options_.retries + 1) * options_.timeout);
    deadlines_.push(Deadline{due, index, ++state.serial});
  }

  void Finish(std::size_t index) {
    running_[index].finished = true;
    ++running_[index].serial;
    --active_;
    ++done_;
    if (options_.progress) options_.progress(done_, exchanges_.size());
  }

  void Wait() {
    while (!deadlines_.empty() && Stale(deadlines_.top())) deadlines_.pop();
    int waitMs = -1;
    if (!deadlines_.empty()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadlines_.top().when - Clock::now());
      waitMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }
    pollfd readable{link_.Fd(), POLLIN, 0};
    if (poll(&readable, 1, waitMs) <= 0) return;
    if ((readable.revents & POLLIN) == 0) {
      FailAll(LINK_LOST);
      return;
    }
    Read();
  }

  bool Stale(const Deadline& deadline) const {
    return deadline.serial != running_[deadline.exchange].serial || running_[deadline.exchange].finished;
  }

  void Read() {
    link_.Drain([this](const Peer& from, const std::uint8_t* bytes, std::size_t length) {
      ++reads_;
      Take(from, bytes, length);
    });
    // Replies read before it went are taken; what is still waiting fails.
    if (link_.Lost()) FailAll(LINK_LOST);
  }

  void Take(const Peer& from, const std::uint8_t* bytes, std::size_t length) {
    const auto found = known_.find(PeerKey(from));
    if (found == known_.end()) {
      Trace(TraceDirection::Ignored, from, bytes, length);  // not a device we asked
      return;
    }
    Running& state = running_[found->second];
    replies_.clear();
    state.stream.Feed(bytes, length, replies_);
    dropped_.clear();
    bool took = false;
    for (std::size_t i = 0; i < replies_.size(); ++i) {
      if (Accept(found->second, replies_[i])) {
        took = true;
      } else {
        dropped_.push_back(state.stream.LastFrames()[i]);
      }
    }
    // Bytes that answered nothing are shown as ignored; in bytes that did,
    // each frame passed over is shown on its own.
    const bool useful = took || state.stream.Holding();
    Trace(useful ? TraceDirection::Received : TraceDirection::Ignored, from, bytes, length);
    if (!useful) return;
    for (const protocol::Bytes& frame : dropped_) Trace(TraceDirection::Ignored, from, frame.data(), frame.size());
  }

  // Takes `reply` as the answer to what the exchange awaits, when it is one
  // and was read after that was sent; else counts what it was.
  bool Accept(std::size_t index, const protocol::FrameParts& reply) {
    Exchange& exchange = exchanges_[index];
    Running& state = running_[index];
    if (!state.finished && state.sends > 0 && reads_ > state.sentAfterRead) {
      const std::uint8_t awaited = state.fencing ? FENCE_COMMAND : exchange.steps[state.step].command;
      if (Answers(awaited, reply)) {
        TakeAnswer(index, reply, awaited);
        return true;
      }
    }
    Count(state, reply);
    return false;
  }

  void TakeAnswer(std::size_t index, const protocol::FrameParts& reply, std::uint8_t awaited) {
    Exchange& exchange = exchanges_[index];
    Running& state = running_[index];
    if (state.sends == 1) state.timer.Sample(Clock::now() - state.sentAt);  // a resent try's answer could be either's
    state.answered.push_back(Answered{awaited, state.sends, 1});
    window_.Answered();
    ++state.serial;
    state.sends = 0;
    if (state.fencing) {
      state.fencing = false;
    } else {
      exchange.replies.push_back(reply);
      ++state.step;
      state.fencing = NeedsFence(exchange, state, reply, awaited);
    }
    Queue(index);
  }

  // Whether the next step could be answered by a copy of `answer`, which
  // answered the step before it with a code other than that step's own.
  static bool NeedsFence(const Exchange& exchange, const Running& state, const protocol::FrameParts& answer, std::uint8_t answered) {
    return answer.code != answered && state.step < exchange.steps.size() &&
           Answers(exchange.steps[state.step].command, answer);
  }

  // A reply that answers nothing awaited: one more answer to a command
  // answered already (to another of its tries, or a copy), or a stray frame.
  void Count(Running& state, const protocol::FrameParts& reply) {
    for (auto it = state.answered.rbegin(); it != state.answered.rend(); ++it) {
      if (!Answers(it->command, reply)) continue;
      if (!it->awaited && it->heard == 0) {
        it->heard = 1;  // the one answer it may have
        return;
      }
      ++(it->heard < it->tries ? counts_.lateAfterResend : counts_.duplicates);
      ++it->heard;
      return;
    }
    ++counts_.stray;
  }

  void ExpireDeadlines() {
    const auto now = Clock::now();
    while (!deadlines_.empty() && deadlines_.top().when <= now) {
      const Deadline deadline = deadlines_.top();
      deadlines_.pop();
      if (Stale(deadline)) continue;
      Running& state = running_[deadline.exchange];
      window_.RanOut();
      if (state.sends <= options_.retries) {
        state.timer.BackOff();
        ++state.serial;
        Queue(deadline.exchange);
        continue;
      }
      Exchange& exchange = exchanges_[deadline.exchange];
      const std::uint8_t unanswered = state.fencing ? FENCE_COMMAND : exchange.steps[state.step].command;
      exchange.error = "no answer to " + protocol::CommandName(unanswered) + " after " +
                       std::to_string(state.sends) + (state.sends == 1 ? " try" : " tries");
      Finish(deadline.exchange);
    }
  }

  void FailAll(const std::string& why) {
    for (std::size_t index = 0; index < exchanges_.size(); ++index) {
      if (running_[index].finished) continue;
      exchanges_[index].error = why;
      running_[index].finished = true;
      ++done_;
    }
    next_ = exchanges_.size();
    active_ = 0;
    pending_.clear();
    deadlines_ = {};
  }

  void Trace(TraceDirection direction, const Peer& peer, const std::uint8_t* bytes, std::size_t length) {
    if (options_.trace) options_.trace(TraceEvent{direction, link_.Name(peer), bytes, length});
  }

  Link& link_;
  std::vector<Exchange>& exchanges_;
  const ExchangeOptions& options_;
  Window window_;
  std::vector<Running> running_;
  std::unordered_map<std::uint64_t, std::size_t> known_;  // every peer started, finished ones too
  std::vector<std::size_t> pending_;                       // exchanges with a frame due at the next flush
  std::priority_queue<Deadline, std::vector<Deadline>, std::greater<>> deadlines_;
  std::uint64_t reads_ = 0;  // pieces of bytes read so far, to tell what came before a send
  std::vector<protocol::FrameParts> replies_;
  std::vector<protocol::Bytes> dropped_;
  ExchangeCounts counts_;
  std::size_t next_ = 0;
  std::size_t active_ = 0;
  std::size_t done_ = 0;
};

}  // namespace

ExchangeCounts& ExchangeCounts::operator+=(const ExchangeCounts& other) {
  tries += other.tries;
  resends += other.resends;
  duplicates += other.duplicates;
  lateAfterResend += other.lateAfterResend;
  stray += other.stray;
  mostInFlight = std::max(mostInFlight, other.mostInFlight);
  return *this;
}

void RunExchanges(Link& link, std::vector<Exchange>& exchanges, const ExchangeOptions& options) {
  for (Exchange& exchange : exchanges) {
    exchange.replies.clear();
    exchange.error.clear();
  }
  const ExchangeCounts counts = Runner(link, exchanges, options).Run();
  if (options.counted) options.counted(counts);
}

}  // namespace client
