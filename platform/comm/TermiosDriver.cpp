// SPDX-License-Identifier: MIT
// The driver of real terminals: serial ports, USB adapters and ptys, over
// termios, ioctl and poll.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/comm/PortName.h"
#include "platform/comm/Comm.h"
#include "platform/comm/SerialOpenFailure.h"
#include "posix/LineSpeed.h"
#include "posix/SerialLine.h"

namespace platform::comm {
namespace {

using Clock = std::chrono::steady_clock;

// How often kinds that no descriptor announces (modem lines, line errors,
// output drained) are checked while they are monitored.
constexpr int RECHECK_MS = 100;
// Kinds that the modem-line bits of TIOCMGET can show. FiredEvents falls back to those bits on a
// line that has no counters.
constexpr DWORD MODEM_KINDS = EV_CTS | EV_DSR | EV_RLSD | EV_RING;
// Kinds that the TIOCGICOUNT counters can show. Breaks and line errors have no other source here,
// so on a line without counters they do not fire even when the mask names them.
constexpr DWORD COUNTER_KINDS = MODEM_KINDS | EV_BREAK | EV_ERR;

// A read or write that could not finish at once, carried on by
// GetOverlappedResult.
struct PendingIo {
  // Doubles as the in-use flag: null means that nothing is pending in this slot.
  OVERLAPPED* overlapped = nullptr;
  char* readBuffer = nullptr;
  const char* writeBuffer = nullptr;
  DWORD length = 0;
  // Bytes moved so far. It is both the offset at which the next transfer continues and the count
  // reported at the end.
  DWORD done = 0;
  std::optional<Clock::time_point> deadline;  // none: no total time limit
};

// Stores the outcome before setting the event, so that a thread woken by the event finds the final
// status and count in the record.
void Finish(OVERLAPPED* overlapped, DWORD status, DWORD bytes) {
  overlapped->Internal = status;
  overlapped->InternalHigh = bytes;
  if (overlapped->hEvent) SetEvent(overlapped->hEvent);
}

class Port;

// Stands for a write that could not finish at once on the event of its
// OVERLAPPED record: every wait on that event carries the write on (the
// descriptor is non-blocking) and the event is set once it has ended, so a
// thread can wait for the write and for other events together.
class WriteCompletion final : public WaitSource {
 public:
  explicit WriteCompletion(Port& port) : port_(port) {}
  bool TryComplete() override;
  void AddPollFds(std::vector<pollfd>& fds, int& recheckMs) override;
  void OnHangUp() override;
  void OnEventClosing() override;

 private:
  Port& port_;
};

// One open line. A port-event wait is moved on by waits on its event, through the WaitSource
// methods, while a pending read moves only when Result is called with wait set. A pending write
// can go either way: by waits on its event through writeCompletion_, or by Result, which detaches
// the event first so that the two do not both write from the same buffer. Methods whose names end
// in Locked expect ObjectMutex to be held.
class Port final : public KernelObject, public WaitSource {
 public:
  // The line, opened; it puts back the line's settings as it closes.
  explicit Port(posix::SerialLine line) : line_(std::move(line)), fd_(line_.Fd()) {
    int lines = 0;
    // Some lines, ptys among them, refuse these requests. The answers are kept so that later
    // checks skip what the line cannot tell.
    hasModemLines_ = ioctl(fd_, TIOCMGET, &lines) == 0;
    serial_icounter_struct counters{};
    hasCounters_ = ioctl(fd_, TIOCGICOUNT, &counters) == 0;
    // Starting from the present counts keeps errors from before the open out of the first
    // ClearErrors.
    errorBase_ = counters;
  }
  void OnClosingLocked() override {
    // The events may live on after the port, so their pointers back to it and to its
    // writeCompletion_ have to go first.
    if (wait_.event) wait_.event->source = nullptr;
    wait_ = {};
    DetachWriteEventLocked();
  }

  // --- the port-event wait (ObjectMutex held) ---
  BOOL StartWaitLocked(DWORD* events, OVERLAPPED* overlapped, Event* event) {
    // There is room for one wait only, and a wait with an empty mask would have nothing to report.
    if (mask_ == 0 || wait_.active) return Fail(ERROR_INVALID_PARAMETER);
    if (lost_ || HungUpNow()) return LineLost();
    event->ResetLocked();
    // The counters and modem lines taken here are the baseline of this wait: FiredEvents reports
    // differences from them, so changes from before the call do not count.
    wait_ = {true, overlapped, events, event, Counters(), ModemLines()};
    // What already holds, such as bytes in the input queue, ends the wait without pending.
    // TryComplete clears wait_ when it ends it, so from here on the event is reached through the
    // parameter.
    if (TryComplete()) {
      event->SetLocked();
      if (lost_) return LineLost();
      return TRUE;
    }
    // Hooked up only once the wait really has to pend. From now on a wait on the event calls back
    // into this port.
    event->source = this;
    overlapped->Internal = ERROR_IO_PENDING;
    return Fail(ERROR_IO_PENDING);
  }

  // Returns true once the wait has ended, whether with events or by the loss of the line. It
  // leaves the event unset: StartWaitLocked sets it after a true result.
  bool TryComplete() override {
    if (!wait_.active) return false;
    // Has to run before lost_ is tested, since its ioctl calls are what may notice that the line
    // is gone.
    const DWORD fired = FiredEvents();
    if (lost_) {
      FailWaitLocked();
      return true;
    }
    if (fired == 0) return false;
    CompleteWaitLocked(fired);
    return true;
  }

  void AddPollFds(std::vector<pollfd>& fds, int& recheckMs) override {
    if (!wait_.active) return;
    // Watched whatever is monitored: a hang-up ends the wait in any case.
    fds.push_back({fd_, static_cast<short>((mask_ & EV_RXCHAR) ? POLLIN : 0), 0});
    // These kinds do not wake poll, so the wait needs a time limit after which they are looked at
    // again.
    const bool sampled = ((mask_ & MODEM_KINDS) && hasModemLines_) || ((mask_ & COUNTER_KINDS) && hasCounters_) ||
                         ((mask_ & EV_TXEMPTY) && wroteSinceDrained_);
    // A negative value means no limit so far, and otherwise the shorter one wins: -1 becomes 100,
    // 250 becomes 100, and 40 stays 40.
    if (sampled) recheckMs = recheckMs < 0 ? RECHECK_MS : std::min(recheckMs, RECHECK_MS);
  }

  // The line is gone: the pending wait ends at once, as a failure.
  void OnHangUp() override {
    // Remembered even with no wait pending, so that the next StartWaitLocked fails at once.
    lost_ = true;
    if (!wait_.active) return;
    // Copied first, because FailWaitLocked clears wait_ and the pointer with it.
    Event* event = wait_.event;
    FailWaitLocked();
    event->SetLocked();
  }
  void OnEventClosing() override { wait_ = {}; }

  void SetMaskLocked(DWORD mask) {
    mask_ = mask;
    // A pending wait ends with no event, as a new set of events takes over.
    if (wait_.active) {
      Event* event = wait_.event;
      // Writes 0 to the caller's events and success to the record before the event is set, so the
      // woken thread sees a wait that ended normally with nothing fired.
      CompleteWaitLocked(0);
      event->SetLocked();
    }
  }
  DWORD MaskLocked() const { return mask_; }
  bool IsWaitRecord(const OVERLAPPED* overlapped) const { return wait_.active && wait_.overlapped == overlapped; }

  // --- settings ---
  int fd() const { return fd_; }
  COMMTIMEOUTS timeouts;
  bool hasModemLines() const { return hasModemLines_; }

  // --- status ---
  BOOL ClearErrors(DWORD* errors, COMSTAT* status) {
    int waiting = 0;
    int queued = 0;
    if (ioctl(fd_, FIONREAD, &waiting) != 0) return FailNoting();
    // A line that cannot tell its output queue is reported as having an empty one.
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0) queued = 0;
    DWORD found = 0;
    if (hasCounters_) {
      serial_icounter_struct now{};
      if (ioctl(fd_, TIOCGICOUNT, &now) == 0) {
        // Any difference from the last reading counts, whatever its size: with frame at 3 in
        // errorBase_ and at 5 now, CE_FRAME is reported once.
        if (now.frame != errorBase_.frame) found |= CE_FRAME;
        if (now.overrun != errorBase_.overrun) found |= CE_OVERRUN;
        if (now.buf_overrun != errorBase_.buf_overrun) found |= CE_RXOVER;
        if (now.parity != errorBase_.parity) found |= CE_RXPARITY;
        if (now.brk != errorBase_.brk) found |= CE_BREAK;
        // Moving the base on makes each error show up in one call only. The next call finds 5
        // against 5 and reports nothing.
        errorBase_ = now;
      }
    }
    if (errors) *errors = found;
    if (status) {
      *status = COMSTAT{};
      status->cbInQue = static_cast<DWORD>(waiting);
      status->cbOutQue = static_cast<DWORD>(queued);
    }
    return TRUE;
  }

  // --- reads and writes (one thread at a time; the transport serialises) ---
  BOOL Read(void* buffer, DWORD length, DWORD* done, OVERLAPPED* overlapped) {
    // read_ holds a single operation, so a second read is refused until Result or Purge has ended
    // the first.
    if (read_.overlapped) return Fail(ERROR_INVALID_PARAMETER);
    if (overlapped->hEvent) ResetEvent(overlapped->hEvent);
    const ssize_t got = ::read(fd_, buffer, length);
    // EAGAIN only means that nothing is there yet, which counts as zero bytes below.
    if (got < 0 && errno != EAGAIN) return FailNoting();
    // A hung-up line reads as empty, not as failed: ask it.
    if (got == 0 && length > 0 && HungUpNow()) return LineLost();
    const DWORD count = got > 0 ? static_cast<DWORD>(got) : 0;
    // This combination of time-outs asks for whatever is queued, even nothing, without waiting.
    const bool returnAtOnce = timeouts.ReadIntervalTimeout == MAXDWORD && timeouts.ReadTotalTimeoutMultiplier == 0 &&
                              timeouts.ReadTotalTimeoutConstant == 0;
    // With 8 bytes asked for and 3 queued, the read ends here with 3 if returnAtOnce holds.
    // Otherwise it pends with done at 3 and 5 still to come.
    if (count == length || returnAtOnce) return CompleteAtOnce(overlapped, count, done);
    // The buffer and the record must stay valid until the read ends, as both are written to later.
    // The time limit runs from here, not from the later call to Result.
    read_ = {overlapped, static_cast<char*>(buffer), nullptr, length, count,
             Deadline(timeouts.ReadTotalTimeoutMultiplier, timeouts.ReadTotalTimeoutConstant, length)};
    overlapped->Internal = ERROR_IO_PENDING;
    return Fail(ERROR_IO_PENDING);
  }

  BOOL Write(const void* buffer, DWORD length, DWORD* done, OVERLAPPED* overlapped) {
    if (write_.overlapped) return Fail(ERROR_INVALID_PARAMETER);
    if (overlapped->hEvent) ResetEvent(overlapped->hEvent);
    // An empty write makes no system call and completes at once below.
    const ssize_t put = length ? ::write(fd_, buffer, length) : 0;
    if (put < 0 && errno != EAGAIN) return FailNoting();
    // Takes ObjectMutex itself, so it comes before the lock that guards write_ below.
    NoteWritten();
    const DWORD count = put > 0 ? static_cast<DWORD>(put) : 0;
    if (count == length) return CompleteAtOnce(overlapped, count, done);
    std::lock_guard lock(ObjectMutex());
    write_ = {overlapped, nullptr, static_cast<const char*>(buffer), length, count,
              Deadline(timeouts.WriteTotalTimeoutMultiplier, timeouts.WriteTotalTimeoutConstant, length)};
    overlapped->Internal = ERROR_IO_PENDING;
    // A mark left by an earlier write would end this one with EIO on its first step.
    writeHungUp_ = false;
    // An event carries one source at a time. Without an event, or with one already taken, the
    // write still pends but moves on only in Result.
    if (Event* event = LookupLocked<Event>(overlapped->hEvent); event && !event->source) {
      event->source = &writeCompletion_;
      writeEvent_ = event;
    }
    return Fail(ERROR_IO_PENDING);
  }

  // --- the pending write's completion through its event (ObjectMutex held) ---
  bool ProgressWriteLocked() {
    // One non-blocking step of the pending write. It returns true when the write has ended, by
    // completion, time-out, error or hang-up, and then the record already holds the outcome.
    if (!write_.overlapped) return false;
    int error = 0;
    bool ended = false;
    if (writeHungUp_) {
      error = EIO;
      ended = true;
    } else {
      // Continues behind the bytes already taken: with 60 of 100 done it offers the last 40, and
      // if the line takes 25 of them done becomes 85 and the write stays pending.
      const ssize_t moved = ::write(fd_, write_.writeBuffer + write_.done, write_.length - write_.done);
      if (moved > 0) write_.done += static_cast<DWORD>(moved);
      if (moved < 0 && errno != EAGAIN && errno != EINTR) {
        error = errno;
        ended = true;
      }
      // A write cut short by its time-out ends with the bytes it moved.
      ended = ended || write_.done == write_.length || (write_.deadline && Clock::now() >= *write_.deadline);
    }
    if (!ended) return false;
    wroteSinceDrained_ = true;
    write_.overlapped->Internal = error ? ErrorFromErrno(error) : ERROR_SUCCESS;
    write_.overlapped->InternalHigh = write_.done;
    // Unhooks the event before the slot is cleared, so that later waits on it no longer lead to
    // this write.
    DetachWriteEventLocked();
    write_ = {};
    return true;
  }

  void AddWritePollFdsLocked(std::vector<pollfd>& fds, int& recheckMs) const {
    if (!write_.overlapped || writeHungUp_) return;
    fds.push_back({fd_, POLLOUT, 0});
    if (!write_.deadline) return;
    // Rounded up, so that 0.4 ms left gives 1 and poll does not wake just before the deadline only
    // to find the write unfinished.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*write_.deadline - Clock::now()).count();
    // A deadline already past gives 0, which makes the wait look again at once. The upper bound of
    // about 12 days keeps the value within int.
    const int leftMs = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
    recheckMs = recheckMs < 0 ? leftMs : std::min(recheckMs, leftMs);
  }

  void WriteHungUpLocked() {
    // Only marks the write. The next ProgressWriteLocked ends it with EIO and the count of bytes
    // moved so far.
    writeHungUp_ = true;
    lost_ = true;
  }
  // The write itself stays pending, and Result can still carry it to its end.
  void ForgetWriteEventLocked() { writeEvent_ = nullptr; }

  // Gives the record's outcome, carrying a pending read or write to its end.
  BOOL Result(OVERLAPPED* overlapped, DWORD* done, BOOL wait) {
    const bool isRead = read_.overlapped == overlapped;
    bool isWrite = false;
    {
      std::lock_guard lock(ObjectMutex());
      // A write that ended through its event has already cleared write_, so it does not match here
      // and its outcome is read from the record below.
      isWrite = write_.overlapped == overlapped;
      // Carried on here from now on, not by waits on its event.
      if (isWrite && wait) DetachWriteEventLocked();
    }
    if (isRead || isWrite) {
      // Asking without waiting moves no bytes; it only tells that the operation is still pending.
      if (!wait) return Fail(ERROR_IO_INCOMPLETE);
      PendingIo& io = isRead ? read_ : write_;
      const int error = Carry(io, isRead);
      const DWORD count = io.done;
      // The count is saved and the slot freed before Finish sets the event, so a thread woken by
      // it finds room for the next operation.
      io = {};
      Finish(overlapped, error ? ErrorFromErrno(error) : ERROR_SUCCESS, count);
      if (!isRead) NoteWritten();
    }
    // Filled in on failure too, so that the caller learns how many bytes moved before an abort or
    // a lost line.
    if (done) *done = static_cast<DWORD>(overlapped->InternalHigh);
    const auto status = static_cast<DWORD>(overlapped->Internal);
    if (status == ERROR_IO_PENDING) return Fail(ERROR_IO_INCOMPLETE);
    return status == ERROR_SUCCESS ? TRUE : Fail(status);
  }

  BOOL Purge(DWORD flags) {
    if (flags & PURGE_RXABORT) Abort(read_);
    if (flags & PURGE_TXABORT) {
      // The write is taken out of its slot under the lock, so no wait can carry it on any more,
      // and is then finished without the lock.
      PendingIo aborted;
      {
        std::lock_guard lock(ObjectMutex());
        DetachWriteEventLocked();
        aborted = write_;
        write_ = {};
      }
      Abort(aborted);
    }
    const bool input = flags & PURGE_RXCLEAR;
    const bool output = flags & PURGE_TXCLEAR;
    // When both queues are to be cleared, one call with TCIOFLUSH does it.
    if ((input || output) && tcflush(fd_, input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH) != 0) {
      return FailFromErrno();
    }
    return TRUE;
  }

 private:
  struct Wait {
    bool active = false;
    OVERLAPPED* overlapped = nullptr;
    // The caller's variable, written when the wait ends, so it has to outlive the wait.
    DWORD* events = nullptr;
    Event* event = nullptr;
    serial_icounter_struct counters{};
    int lines = 0;
  };

  serial_icounter_struct Counters() {
    serial_icounter_struct counters{};
    if (hasCounters_ && ioctl(fd_, TIOCGICOUNT, &counters) != 0) NoteLoss(errno);
    return counters;
  }
  int ModemLines() {
    int lines = 0;
    if (hasModemLines_ && ioctl(fd_, TIOCMGET, &lines) != 0) NoteLoss(errno);
    return lines;
  }

  // A line that went away (a USB adapter pulled out, a pty's far end
  // closed) is hung up: poll says so, and every operation but a read fails
  // with EIO. It stays that way until the port is closed.
  bool HungUpNow() const {
    // With no events asked for and a zero time limit, poll does not block and can report only
    // error conditions such as a hang-up.
    pollfd line{fd_, 0, 0};
    return poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR));
  }
  void NoteLoss(int error) {
    if (error == EIO) lost_ = true;
  }
  BOOL FailNoting() {
    // NoteLoss makes no system call, so errno is unchanged when FailFromErrno reads it.
    NoteLoss(errno);
    return FailFromErrno();
  }
  BOOL LineLost() {
    lost_ = true;
    return Fail(ERROR_DEVICE_NOT_CONNECTED);
  }

  // Compares the line with the baseline in wait_, so it makes sense only while a wait is active.
  // Its ioctl calls may set lost_ as a side effect, which TryComplete checks next.
  DWORD FiredEvents() {
    DWORD fired = 0;
    // Goes by what is queued, not by what has newly arrived: bytes left unread from before the
    // wait fire it too.
    if (mask_ & EV_RXCHAR) {
      int waiting = 0;
      if (ioctl(fd_, FIONREAD, &waiting) != 0) NoteLoss(errno);
      else if (waiting > 0) fired |= EV_RXCHAR;
    }
    // Counters come first because they keep short pulses: if CTS goes up and down between two
    // checks its count moves from 4 to 6, while its modem-line bit looks unchanged.
    if ((mask_ & COUNTER_KINDS) && hasCounters_) {
      const serial_icounter_struct now = Counters();
      const serial_icounter_struct& was = wait_.counters;
      if (now.cts != was.cts) fired |= EV_CTS;
      if (now.dsr != was.dsr) fired |= EV_DSR;
      if (now.dcd != was.dcd) fired |= EV_RLSD;
      if (now.rng != was.rng) fired |= EV_RING;
      if (now.brk != was.brk) fired |= EV_BREAK;
      if (now.frame != was.frame || now.overrun != was.overrun || now.parity != was.parity) fired |= EV_ERR;
    } else if ((mask_ & MODEM_KINDS) && hasModemLines_) {
      const int changed = ModemLines() ^ wait_.lines;
      if (changed & TIOCM_CTS) fired |= EV_CTS;
      if (changed & TIOCM_DSR) fired |= EV_DSR;
      if (changed & TIOCM_CD) fired |= EV_RLSD;
      if ((changed & TIOCM_RI) && (wait_.lines & TIOCM_RI)) fired |= EV_RING;  // trailing edge
    }
    if ((mask_ & EV_TXEMPTY) && wroteSinceDrained_) {
      int queued = 0;
      // A queue that cannot be read counts as drained, so the wait does not hang on it. Clearing
      // the flag makes the event fire once per drain, not on every check while the line is idle.
      if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued == 0) {
        wroteSinceDrained_ = false;
        fired |= EV_TXEMPTY;
      }
    }
    // The counter branch compares every kind as soon as one of them is monitored, so kinds not
    // asked for are removed here.
    return fired & mask_;
  }

  void DetachWriteEventLocked() {
    // The source is cleared only if it is still this port's, so that another one set on the event
    // is left alone.
    if (writeEvent_ && writeEvent_->source == &writeCompletion_) writeEvent_->source = nullptr;
    writeEvent_ = nullptr;
  }

  // Fills in the record and the caller's events, then frees the slot. A wait must be active, as
  // its record is written unchecked. The event is not set here, so callers that need it keep a
  // copy.
  void CompleteWaitLocked(DWORD fired, DWORD status = ERROR_SUCCESS) {
    if (wait_.events) *wait_.events = fired;
    wait_.overlapped->Internal = status;
    wait_.overlapped->InternalHigh = 0;
    if (wait_.event) wait_.event->source = nullptr;
    wait_ = {};
  }
  // The wait's GetOverlappedResult then fails with this code.
  void FailWaitLocked() { CompleteWaitLocked(0, ERROR_DEVICE_NOT_CONNECTED); }

  void NoteWritten() {
    std::lock_guard lock(ObjectMutex());
    wroteSinceDrained_ = true;
  }

  static BOOL CompleteAtOnce(OVERLAPPED* overlapped, DWORD count, DWORD* done) {
    Finish(overlapped, ERROR_SUCCESS, count);
    if (done) *done = count;
    return TRUE;
  }

  static std::optional<Clock::time_point> Deadline(DWORD multiplier, DWORD constant, DWORD length) {
    if (multiplier == 0 && constant == 0) return std::nullopt;
    // Worked out in 64 bits, since the product can exceed a DWORD. A multiplier of 10, a length of
    // 100 and a constant of 500 give 1500 ms.
    const auto total = static_cast<std::uint64_t>(multiplier) * length + constant;
    return Clock::now() + std::chrono::milliseconds(total);
  }

  // Moves bytes until the operation is complete or its time is up; gives an
  // errno value, 0 when it ended normally (also when cut short by time).
  int Carry(PendingIo& io, bool isRead) {
    while (io.done < io.length) {
      // -1 lets poll block without limit, which happens when neither a deadline nor a byte gap
      // applies.
      int waitMs = -1;
      if (io.deadline) {
        // Rounding up keeps poll from returning shortly before the deadline, which the test after
        // a poll time-out would take for the end of a byte gap.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*io.deadline - Clock::now()).count();
        if (left <= 0) return 0;
        waitMs = static_cast<int>(left);
      }
      // The gap counts only between bytes, so it does not apply before the first one has arrived.
      // With 300 ms left in total and an interval of 50, poll waits 50.
      if (isRead && io.done > 0 && timeouts.ReadIntervalTimeout != 0 && timeouts.ReadIntervalTimeout != MAXDWORD) {
        const int interval = static_cast<int>(std::min<DWORD>(timeouts.ReadIntervalTimeout, 1u << 30));
        waitMs = waitMs < 0 ? interval : std::min(waitMs, interval);
      }
      pollfd fd{fd_, static_cast<short>(isRead ? POLLIN : POLLOUT), 0};
      const int ready = poll(&fd, 1, waitMs);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (ready == 0) {
        if (!io.deadline || Clock::now() < *io.deadline) return 0;  // the gap between bytes ran out
        // The total time is up; the check at the top of the loop ends the operation.
        continue;
      }
      const ssize_t moved = isRead ? ::read(fd_, io.readBuffer + io.done, io.length - io.done)
                                   : ::write(fd_, io.writeBuffer + io.done, io.length - io.done);
      if (moved < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return errno;
      }
      // End of input on a hung-up line. Without this check the loop would spin, as poll keeps
      // reporting the line ready while no bytes come.
      if (moved == 0 && (fd.revents & (POLLHUP | POLLERR))) return EIO;
      io.done += static_cast<DWORD>(moved);
    }
    return 0;
  }

  // Ends a pending operation as aborted, with the bytes it had already moved. An empty slot is
  // left alone, so Purge need not check first.
  static void Abort(PendingIo& io) {
    if (!io.overlapped) return;
    Finish(io.overlapped, ERROR_OPERATION_ABORTED, io.done);
    io = {};
  }

  // Must stay declared before fd_, which is initialised from it.
  posix::SerialLine line_;
  const int fd_;
  bool hasModemLines_ = false;
  bool hasCounters_ = false;
  // Kept apart from the wait's baseline, so that ClearErrors does not use up a change that a
  // pending wait has yet to report.
  serial_icounter_struct errorBase_{};
  // Guarded by ObjectMutex: the monitored set and the pending port-event wait.
  DWORD mask_ = 0;
  Wait wait_;
  std::atomic<bool> lost_ = false;  // the line hung up; set by whichever thread sees it first
  // Set by writes and cleared when EV_TXEMPTY fires, so a line that has sent nothing does not
  // report itself drained.
  bool wroteSinceDrained_ = false;
  PendingIo read_;
  PendingIo write_;  // guarded by ObjectMutex while its event carries it on
  WriteCompletion writeCompletion_{*this};
  Event* writeEvent_ = nullptr;  // the event carrying the pending write on
  bool writeHungUp_ = false;
};

bool WriteCompletion::TryComplete() { return port_.ProgressWriteLocked(); }
void WriteCompletion::AddPollFds(std::vector<pollfd>& fds, int& recheckMs) {
  port_.AddWritePollFdsLocked(fds, recheckMs);
}
void WriteCompletion::OnHangUp() { port_.WriteHungUpLocked(); }
void WriteCompletion::OnEventClosing() { port_.ForgetWriteEventLocked(); }

// The lock covers the lookup only, so calls that go on to block, such as a Result that waits, do
// not hold up other users of ObjectMutex.
Port* FindPort(HANDLE handle) {
  std::lock_guard lock(ObjectMutex());
  return LookupLocked<Port>(handle);
}

// The last error of an open the serial line refused.
DWORD LastErrorOfOpen(posix::SerialLineProblem problem, const posix::SerialLine& line) {
  using posix::SerialLineProblem;
  switch (problem) {
    case SerialLineProblem::None: return ERROR_SUCCESS;
    case SerialLineProblem::NoSuchPort: return LastErrorOfVerdict(posix::SerialPathVerdict::NoSuchPort);
    case SerialLineProblem::NotSerialPort: return LastErrorOfVerdict(posix::SerialPathVerdict::NotSerialPort);
    case SerialLineProblem::PermissionDenied: return LastErrorOfVerdict(posix::SerialPathVerdict::PermissionDenied);
    case SerialLineProblem::InUse: return ERROR_SHARING_VIOLATION;
    case SerialLineProblem::NoSuchSpeed: return ERROR_INVALID_PARAMETER;
    case SerialLineProblem::SystemError: return ErrorFromErrno(line.SystemError());
  }
  return ERROR_GEN_FAILURE;
}

// The termios flags for exactly what `dcb` asks: raw bytes, the receiver on,
// modem status ignored, and of flow control and parity checking only what
// the record names. Everything else, whatever the line carried before, is
// off. The speed is set by the caller.
void ApplyExactly(const DCB& dcb, termios& settings) {
  // Indexed by ByteSize less 5, so 8 picks CS8. The caller must have checked that the size is 5 to
  // 8, as SetCommState does.
  static constexpr tcflag_t CHARACTER_SIZES[] = {CS5, CS6, CS7, CS8};
  settings.c_iflag = 0;
  if (dcb.fOutX) settings.c_iflag |= IXON;
  if (dcb.fInX) settings.c_iflag |= IXOFF;
  if (dcb.fParity && dcb.Parity != NOPARITY) settings.c_iflag |= INPCK;
  settings.c_oflag = 0;
  settings.c_lflag = 0;
  settings.c_cflag = CREAD | CLOCAL | CHARACTER_SIZES[dcb.ByteSize - 5];
  if (dcb.Parity != NOPARITY) settings.c_cflag |= PARENB;
  // Two flags on top of PARENB tell the four kinds apart: even sets neither, odd sets PARODD,
  // space sets CMSPAR and mark sets both.
  if (dcb.Parity == ODDPARITY || dcb.Parity == MARKPARITY) settings.c_cflag |= PARODD;
  if (dcb.Parity == MARKPARITY || dcb.Parity == SPACEPARITY) settings.c_cflag |= CMSPAR;
  // One and a half stop bits also become CSTOPB, so GetCommState reads them back as two.
  if (dcb.StopBits != ONESTOPBIT) settings.c_cflag |= CSTOPB;
  // CRTSCTS covers both directions, so asking for either CTS or RTS handshaking turns on both.
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) settings.c_cflag |= CRTSCTS;
  // With both values at 0 a read returns at once with what is queued, possibly nothing. The
  // waiting is done by poll in Carry.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  settings.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  settings.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
}

// Keeps no state of its own: each call looks up the Port behind its handle and works on that.
class Termios final : public CommDriver {
 public:
  HANDLE CreateFile(const char* path, DWORD access, DWORD, DWORD disposition, DWORD) override {
    if (!path || disposition != OPEN_EXISTING || (access & (GENERIC_READ | GENERIC_WRITE)) == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    const std::string device = ResolvePortPath(path);
    if (device.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    // Opened raw at the line's own speed: SetCommState sets the rest.
    posix::SerialLine line;
    const posix::SerialLineProblem problem = line.Open(device);
    if (problem != posix::SerialLineProblem::None) {
      // Needs the line that failed, since the system's error code is kept in it.
      SetLastError(LastErrorOfOpen(problem, line));
      return INVALID_HANDLE_VALUE;
    }
    return Register(new Port(std::move(line)));
  }

  BOOL SetCommTimeouts(HANDLE handle, const COMMTIMEOUTS* timeouts) override {
    Port* port = FindPort(handle);
    if (!port) return FALSE;
    if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
    // Total time limits are fixed when an operation starts, so a change affects later ones. The
    // gap between bytes is read as Carry runs, so it affects a pending read too.
    port->timeouts = *timeouts;
    return TRUE;
  }

  BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) override {
    Port* port = FindPort(handle);
    if (!port) return FALSE;
    if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
    *timeouts = port->timeouts;
    return TRUE;
  }

  BOOL SetCommMask(HANDLE handle, DWORD mask) override {
    std::lock_guard lock(ObjectMutex());
    Port* port = LookupLocked<Port>(handle);
    if (!port) return FALSE;
    port->SetMaskLocked(mask);
    return TRUE;
  }

  BOOL GetCommMask(HANDLE handle, DWORD* mask) override {
    std::lock_guard lock(ObjectMutex());
    Port* port = LookupLocked<Port>(handle);
    if (!port) return FALSE;
    if (!mask) return Fail(ERROR_INVALID_PARAMETER);
    *mask = port->MaskLocked();
    return TRUE;
  }

  BOOL GetCommState(HANDLE handle, DCB* dcb) override {
    Port* port = FindPort(handle);
    if (!port) return FALSE;
    if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
    termios settings{};
    if (tcgetattr(port->fd(), &settings) != 0) return FailFromErrno();
    // On a line without modem lines both outputs are reported as on.
    int lines = TIOCM_RTS | TIOCM_DTR;
    if (port->hasModemLines()) ioctl(port->fd(), TIOCMGET, &lines);
    *dcb = DCB{};
    dcb->BaudRate = posix::BaudOfLineSpeed(cfgetospeed(&settings));
    switch (settings.c_cflag & CSIZE) {
      case CS5: dcb->ByteSize = 5; break;
      case CS6: dcb->ByteSize = 6; break;
      case CS7: dcb->ByteSize = 7; break;
      default: dcb->ByteSize = 8; break;
    }
    if (!(settings.c_cflag & PARENB)) dcb->Parity = NOPARITY;
    else if (settings.c_cflag & CMSPAR) dcb->Parity = (settings.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else dcb->Parity = (settings.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    dcb->StopBits = (settings.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    dcb->fBinary = 1;
    dcb->fParity = (settings.c_cflag & PARENB) ? 1 : 0;
    const bool hardwareFlow = settings.c_cflag & CRTSCTS;
    dcb->fOutxCtsFlow = hardwareFlow ? 1 : 0;
    // Hardware flow control takes precedence over the present level of RTS, which changes by
    // itself while handshaking is on.
    dcb->fRtsControl = hardwareFlow ? RTS_CONTROL_HANDSHAKE & 3 : (lines & TIOCM_RTS) ? RTS_CONTROL_ENABLE & 3 : 0;
    dcb->fDtrControl = (lines & TIOCM_DTR) ? DTR_CONTROL_ENABLE & 3 : 0;
    dcb->fOutX = (settings.c_iflag & IXON) ? 1 : 0;
    dcb->fInX = (settings.c_iflag & IXOFF) ? 1 : 0;
    dcb->XonChar = static_cast<char>(settings.c_cc[VSTART]);
    dcb->XoffChar = static_cast<char>(settings.c_cc[VSTOP]);
    return TRUE;
  }

  BOOL SetCommState(HANDLE handle, const DCB* dcb) override {
    Port* port = FindPort(handle);
    if (!port) return FALSE;
    if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
    const std::optional<speed_t> speed = posix::LineSpeedOf(dcb->BaudRate);
    // All checks come before the line is touched, so a refused record leaves its settings as they
    // were.
    if (!speed || dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > SPACEPARITY ||
        dcb->StopBits > TWOSTOPBITS) {
      return Fail(ERROR_INVALID_PARAMETER);
    }
    termios settings{};
    // Read first because ApplyExactly leaves some fields alone, such as the other control
    // characters.
    if (tcgetattr(port->fd(), &settings) != 0) return FailFromErrno();
    ApplyExactly(*dcb, settings);
    // Has to follow ApplyExactly, which overwrites c_cflag, where Linux keeps the speed bits.
    cfsetispeed(&settings, *speed);
    cfsetospeed(&settings, *speed);
    if (tcsetattr(port->fd(), TCSANOW, &settings) != 0) return FailFromErrno();
    if (port->hasModemLines()) {
      int rts = TIOCM_RTS;
      int dtr = TIOCM_DTR;
      // TIOCMBIS and TIOCMBIC change only the bit they are given. With RTS_CONTROL_HANDSHAKE
      // neither RTS call is made, and the line is left to the flow control.
      if (dcb->fRtsControl == RTS_CONTROL_ENABLE) ioctl(port->fd(), TIOCMBIS, &rts);
      if (dcb->fRtsControl == RTS_CONTROL_DISABLE) ioctl(port->fd(), TIOCMBIC, &rts);
      if (dcb->fDtrControl == DTR_CONTROL_ENABLE) ioctl(port->fd(), TIOCMBIS, &dtr);
      if (dcb->fDtrControl == DTR_CONTROL_DISABLE) ioctl(port->fd(), TIOCMBIC, &dtr);
    }
    return TRUE;
  }

  BOOL BuildCommDCB(const char* text, DCB* dcb) override { return ParseCommSettings(text, dcb); }

  BOOL PurgeComm(HANDLE handle, DWORD flags) override {
    Port* port = FindPort(handle);
    return port ? port->Purge(flags) : FALSE;
  }

  BOOL WaitCommEvent(HANDLE handle, DWORD* events, OVERLAPPED* overlapped) override {
    std::lock_guard lock(ObjectMutex());
    Port* port = LookupLocked<Port>(handle);
    if (!port) return FALSE;
    // Only the asynchronous form is offered, and it needs an event to set.
    Event* event = overlapped ? LookupLocked<Event>(overlapped->hEvent) : nullptr;
    // An event that already has a source carries another wait or a write, and taking it over would
    // cut that one off.
    if (!event || event->source) return Fail(ERROR_INVALID_PARAMETER);
    return port->StartWaitLocked(events, overlapped, event);
  }

  BOOL ClearCommError(HANDLE handle, DWORD* errors, COMSTAT* status) override {
    Port* port = FindPort(handle);
    return port ? port->ClearErrors(errors, status) : FALSE;
  }

  BOOL ReadFile(HANDLE handle, void* buffer, DWORD length, DWORD* done, OVERLAPPED* overlapped) override {
    Port* port = FindPort(handle);
    if (!port) return FALSE;
    if (!buffer || !overlapped) return Fail(ERROR_INVALID_PARAMETER);
    return port->Read(buffer, length, done, overlapped);
  }

  BOOL WriteFile(HANDLE handle, const void* buffer, DWORD length, DWORD* done, OVERLAPPED* overlapped) override {
    Port* port = FindPort(handle);
    if (!port) return FALSE;
    // A null buffer is accepted for an empty write only.
    if ((!buffer && length) || !overlapped) return Fail(ERROR_INVALID_PARAMETER);
    return port->Write(buffer, length, done, overlapped);
  }

  BOOL GetOverlappedResult(HANDLE handle, OVERLAPPED* overlapped, DWORD* done, BOOL wait) override {
    Port* port = FindPort(handle);
    if (!port) return FALSE;
    if (!overlapped) return Fail(ERROR_INVALID_PARAMETER);
    bool waitRecord = false;
    {
      std::lock_guard lock(ObjectMutex());
      // Asked under the lock, which is released before the wait below blocks.
      waitRecord = port->IsWaitRecord(overlapped);
    }
    if (waitRecord) {
      if (!wait) return Fail(ERROR_IO_INCOMPLETE);
      // Waiting on the event is what moves a port-event wait on. Result afterwards only reads the
      // outcome from the record.
      if (WaitForSingleObject(overlapped->hEvent, INFINITE) != WAIT_OBJECT_0) return FALSE;
    }
    return port->Result(overlapped, done, wait);
  }
};

}  // namespace

// One driver for all callers, built at the first call; C++ makes that initialisation thread-safe.
CommDriver& TermiosDriver() {
  static Termios driver;
  return driver;
}

}  // namespace platform::comm
