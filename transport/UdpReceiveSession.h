// SPDX-License-Identifier: MIT
#pragma once
// What one opening of a CUDPComm owns: its socket, its receive thread, the
// queue that thread drains the socket into, the wake-up that stops a waiting
// receive, the hand-off its notifications travel through, the owner window
// they are for, and the rule for which senders it keeps.
//
// A session is shared: the endpoint holds it while the opening stands, and a
// delivery holds it while the owner's handler runs, so a handler that closes
// or destroys the endpoint does not pull the session away from under the
// delivery. Whoever lets go of it last ends it: the destructor waits for the
// receive thread (stopped by then), then closes the socket, the wake-up and
// the hand-off, so a thread never uses a socket that was closed under it or
// reused since. The queue goes with the session, so a close drops whatever
// it still held.

#include <netinet/in.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/core/HandOff.h"
#include "platform/core/WinThread.h"
#include "platform/core/Wnd.h"
#include "platform/sockets/DatagramReceive.h"
#include "platform/sockets/WinSock.h"
#include "transport/DatagramQueue.h"
#include "transport/UDPComm.h"

struct UdpReceiveSession {
  // Each notification is handed to the endpoint on the owner's thread; the
  // hand-off delivers only while the opening stands (a close releases a call
  // that has not started), so the endpoint exists whenever that runs.
  UdpReceiveSession(CUDPComm& endpoint, SOCKET openedSocket, in_addr peer, platform::WindowRef ownerWindow)
      : transport(endpoint), socket(openedSocket), acceptAnySender(peer.s_addr == htonl(INADDR_BROADCAST)),
        peerAddress(peer), owner(std::move(ownerWindow)),
        notifications([this](WPARAM wParam, LPARAM lParam) { transport.DeliverToOwner(*this, wParam, lParam); },
                      {}, [this](WPARAM& wParam, LPARAM& lParam) { return TakeNextForOwner(wParam, lParam); }) {}
  ~UdpReceiveSession() {
    if (receiveThread) {
      receiveThread->Join();
      delete receiveThread;
    }
    if (socket != INVALID_SOCKET) closesocket(socket);
  }
  UdpReceiveSession(const UdpReceiveSession&) = delete;
  UdpReceiveSession& operator=(const UdpReceiveSession&) = delete;

  // A device connection keeps only its device's datagrams; discovery (towards
  // the broadcast address) keeps every reply.
  bool Accepts(const sockaddr_in& sender) const {
    return acceptAnySender || sender.sin_addr.s_addr == peerAddress.s_addr;
  }

  // Takes what waits on the socket into the queue, only from the senders
  // this opening keeps. Runs on the receive thread, also while the owner's
  // handler runs, so it touches nothing of the endpoint: a handler may
  // destroy it.
  void Drain() {
    std::lock_guard draining(drainMutex);
    DrainLocked();
  }

  // On the owner's thread, after a handler, while the receive thread's call
  // lasts (so the opening stands: a close ends the hand-off's deliveries):
  // stores the next queued datagram in the ring and gives its notification,
  // so that a burst is handed on without waking the receive thread for each
  // datagram. False when none is queued or the ring is full.
  //
  // Meanwhile the receive thread sleeps, and on a busy machine may wait for
  // its core long after its pause: every so many datagrams the owner's
  // thread takes what waits on the socket itself, unless the receive thread
  // is at it, so the kernel's buffer is emptied as long as either runs.
  bool TakeNextForOwner(WPARAM& wParam, LPARAM& lParam) {
    if (handedOnByOwner++ % OWNER_DRAINS_EVERY == 0) {
      std::unique_lock draining(drainMutex, std::try_to_lock);
      if (draining) DrainLocked();
    }
    int length = 0;
    if (transport.StoreQueued(*this, length) != CUDPComm::StoreResult::Stored) return false;
    wParam = static_cast<WPARAM>(length);
    lParam = 0;
    return true;
  }

  void DrainLocked() {
    platform::ReceiveWaiting<CUDPComm::SLOT_SIZE>(
        socket, MOST_DATAGRAMS_PER_DRAIN,
        [this](const char* bytes, int length, const sockaddr_in& sender) {
          if (!Accepts(sender)) return;
          std::lock_guard lock(queueMutex);
          queue.Push(bytes, length, sender);
        });
  }

  // Sleeps until a datagram waits on the socket (and drains it) or the
  // wake-up is set (a close, or a read that freed a slot).
  void WaitForDatagramOrWake() {
    const platform::WaitResult result = platform::WaitForDatagramOrWake(socket, wake);
    if (result.woken) wake.Reset();
    if (result.datagramWaiting) Drain();
  }

  // One drain stops after this many, so a steady flood still leaves the
  // thread its turn to hand the queued datagrams on.
  static constexpr int MOST_DATAGRAMS_PER_DRAIN = 1024;
  // The owner's thread drains the socket before the first datagram it hands
  // on itself and then before every this many.
  static constexpr unsigned OWNER_DRAINS_EVERY = 16;

  CUDPComm& transport;  // used by the receive thread only while the opening stands
  const SOCKET socket;
  const bool acceptAnySender;
  const in_addr peerAddress;
  const platform::WindowRef owner;
  CWinThread* receiveThread = nullptr;  // kept (not auto-deleted) so that it can be joined
  platform::WakeEvent wake;
  platform::HandOff notifications;
  std::atomic<bool> running = false;  // the receive thread has started
  // One drain at a time, so the queue keeps the order of arrival.
  std::mutex drainMutex;
  // Filled by a drain, emptied into the ring by the receive thread or the
  // owner's thread; guarded by queueMutex (taken after the transport's
  // ringMutex where both are held).
  std::mutex queueMutex;
  transport::DatagramQueue queue;
  unsigned handedOnByOwner = 0;  // the owner's thread's only
  bool stopped = false;             // guarded by the transport's ringMutex
  // The receive thread waits for a read to free a slot of the ring; guarded
  // by the transport's ringMutex.
  bool waitingForSlot = false;
};
