// SPDX-License-Identifier: MIT
#pragma once
// HandOff: one worker thread's synchronous calls into the thread that created
// the hand-off (the owner's thread, in Chronel the GUI thread).
//
// The worker records its call under a mutex, wakes the owner's thread through
// an eventfd, and waits on a condition variable until the owner's thread has
// run the handler. The owner's thread notices the eventfd through a
// QSocketNotifier, so the calls are delivered by that thread's running Qt
// event loop: QCoreApplication's is enough (no Qt GUI or Widgets needed), and
// a nested loop (a modal box, processEvents) delivers them too. While the
// loop does not run, the worker waits.
//
// Nothing is allocated and nothing goes through Qt's event queue per call:
// the call lives in this object and the eventfd is reused. One call is in
// flight at a time, which is what one synchronous worker makes.
//
// A worker that calls again straight away (a stream of bytes or datagrams)
// finds the owner's thread still watching for it: after each delivery that
// thread waits a few microseconds for the next call and serves it in the
// same activation, with no wake-up, no event-loop turn and no sleep on
// either side. The watch happens only right after a delivery, so an idle
// hand-off costs nothing; only while the two threads run on different
// cores, as a thread spinning would keep the other off a shared core; and
// it shrinks while it sees no call, so a worker whose calls come far apart
// costs little. An activation ends after a number of calls or a length of
// time, so that a steady stream leaves the event loop its turn.
//
// A worker whose next calls are ready before its call ends (datagrams queued
// behind the one being handled) can let the owner's thread take them itself:
// with a NextCall, the owner's thread asks for the next call after each
// handler and runs it at once, as part of the worker's call, which ends when
// no call is ready or the activation's limits are reached. A burst then costs
// one wake-up of the owner's thread and one of the worker per activation, not
// per call, also where both threads share one core; each call is still
// handled before the next, in the order given.
//
// Close (on the owner's thread) releases a call whose handler has not started
// and refuses later ones; a handler already running finishes. The handler may
// let go of the object that owns this hand-off: name that object with
// KeepAliveWhileDelivering and it stays alive until the delivery has ended.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/core/WinTypes.h"

class QSocketNotifier;

namespace platform {

// How long each side of a hand-off waits for the other before it sleeps,
// and how much one activation of the owner's thread serves at most.
struct HandOffPacing {
  // The owner's thread, after a delivery, for the worker's next call.
  std::chrono::microseconds ownerWatch{50};
  // The worker, for a call the watching owner's thread took at once.
  std::chrono::microseconds workerSpin{20};
  int mostCallsPerActivation = 64;
  std::chrono::microseconds longestActivation{2000};
};

class HandOff {
 public:
  using Handler = std::function<void(WPARAM, LPARAM)>;
  // Runs on the owner's thread after a handler while the worker's call
  // lasts: sets the next call's arguments and gives true when one is ready.
  using NextCall = std::function<bool(WPARAM&, LPARAM&)>;
  using Pacing = HandOffPacing;

  // Create on the owner's thread. `handler` runs there, once per call.
  explicit HandOff(Handler handler, Pacing pacing = {}, NextCall nextCall = {});
  ~HandOff();
  HandOff(const HandOff&) = delete;
  HandOff& operator=(const HandOff&) = delete;

  // False when no eventfd could be created; such a hand-off delivers nothing.
  bool IsValid() const;

  // Worker: runs the handler on the owner's thread and waits until it has
  // returned. Gives false once the hand-off is closed, whether the handler
  // ran or was released: the worker should then end.
  bool Call(WPARAM wParam, LPARAM lParam);

  // Owner's thread: releases a call that waits and refuses later ones.
  void Close();

  // Whether a call waits for the owner's thread to start its handler.
  bool IsWaiting() const;

  // Held (as a strong reference) from the start of each delivery to its end.
  void KeepAliveWhileDelivering(std::weak_ptr<void> owner);

 private:
  enum class State { Idle, Waiting, Running, Finished };
  void Deliver();
  bool CallEnded() const;

  Handler handler_;
  const Pacing pacing_;
  NextCall nextCall_;
  std::weak_ptr<void> owner_;
  int wakeDescriptor_;
  QSocketNotifier* notifier_ = nullptr;

  mutable std::mutex mutex_;
  std::condition_variable finished_;
  // Set to Finished or released under mutex_, the condition variable's
  // rule; a side that spins reads it without.
  std::atomic<State> state_ = State::Idle;
  std::atomic<bool> closed_ = false;  // set under mutex_
  // The owner's thread watches for the next call: a call then needs no
  // wake-up. Read by the worker after it has set Waiting.
  std::atomic<bool> ownerWatching_ = false;
  int missedWatches_ = 0;  // the owner's thread's watches in a row that saw no call
  // The cores the worker made its latest call on and the owner's thread
  // handled it on: a side spins only while the other runs on another core.
  std::atomic<int> workerCpu_ = -1;
  std::atomic<int> ownerCpu_ = -1;
  // The call's arguments: written by the worker before it sets Waiting, read
  // by the owner's thread once it has seen Waiting.
  WPARAM wParam_ = 0;
  LPARAM lParam_ = 0;
};

}  // namespace platform
