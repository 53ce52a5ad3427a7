// SPDX-License-Identifier: MIT
#pragma once
// What one opening of a CUDPComm owns: its socket, its two threads, the
// queue between them, their wake-ups, the hand-off its notifications travel
// through, the owner window they are for, and the rule for which senders it
// keeps.
//
// Reading and delivering are two jobs on two threads, so that the reading
// never waits for the owner:
// - the receive thread only reads: it sleeps on the socket, takes what
//   waits there in batches into the queue, tells the delivery thread, and
//   sleeps on the socket again. It takes no lock that anyone else takes and
//   never waits for another thread, however long the owner's thread is
//   busy, so the kernel's buffer is drained as promptly as a bare receive
//   loop drains it;
// - the delivery thread stores the oldest queued datagram in the ring when
//   a slot is free and hands its notification to the owner's thread,
//   waiting there until the handler has returned. The owner's thread itself
//   stores and announces the datagrams queued behind it as part of the same
//   delivery (the hand-off's NextCall), so a burst costs a wake-up per batch,
//   not per datagram.
//
// A session is shared: the endpoint holds it while the opening stands, and a
// delivery holds it while the owner's handler runs, so a handler that closes
// or destroys the endpoint does not pull the session away from under the
// delivery. Whoever lets go of it last ends it: the destructor waits for
// both threads (stopped by then), then closes the socket, the wake-ups and
// the hand-off, so a thread never uses a socket that was closed under it or
// reused since. The queue goes with the session, so a close drops whatever
// it still held.

#include <netinet/in.h>

#include <atomic>
#include <memory>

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
    for (CWinThread* thread : {receiveThread, deliveryThread}) {
      if (thread) {
        thread->Join();
        delete thread;
      }
    }
    if (socket != INVALID_SOCKET) closesocket(socket);
  }
  UdpReceiveSession(const UdpReceiveSession&) = delete;
  UdpReceiveSession& operator=(const UdpReceiveSession&) = delete;

  bool IsValid() const { return stopReading.IsValid() && deliveryWake.IsValid() && notifications.IsValid(); }

  // A device connection keeps only its device's datagrams; discovery (towards
  // the broadcast address) keeps every reply.
  bool Accepts(const sockaddr_in& sender) const {
    return acceptAnySender || sender.sin_addr.s_addr == peerAddress.s_addr;
  }

  // The receive thread's whole job, until a close sets stopReading.
  void ReadUntilStopped() {
    platform::AskForPromptWakeUps();
    for (;;) {
      const platform::WaitResult result = platform::WaitForDatagramOrWake(socket, stopReading);
      if (result.woken) return;
      if (result.datagramWaiting && Drain() > 0) deliveryWake.Set();
    }
  }

  // Takes what waits on the socket into the queue, only from the senders
  // this opening keeps; gives how many were queued. Touches nothing of the
  // endpoint: a handler may destroy it meanwhile.
  int Drain() {
    int queued = 0;
    platform::ReceiveWaiting<CUDPComm::SLOT_SIZE>(
        socket, MOST_DATAGRAMS_PER_DRAIN, [this, &queued](const char* bytes, int length, const sockaddr_in& sender) {
          if (!Accepts(sender)) return;
          queue.Push(bytes, length, sender);
          ++queued;
        });
    return queued;
  }

  // On the owner's thread, after a handler, while the delivery thread's call
  // lasts (so the opening stands: a close ends the hand-off's deliveries):
  // stores the next queued datagram in the ring and gives its notification.
  // False when none is queued or the ring is full.
  bool TakeNextForOwner(WPARAM& wParam, LPARAM& lParam) {
    int length = 0;
    if (transport.StoreQueued(*this, length) != CUDPComm::StoreResult::Stored) return false;
    wParam = static_cast<WPARAM>(length);
    lParam = 0;
    return true;
  }

  // One drain hands what it took on after this many, so that the delivery
  // thread starts on a long burst while it is still arriving.
  static constexpr int MOST_DATAGRAMS_PER_DRAIN = 256;

  CUDPComm& transport;  // used by the delivery thread only while the opening stands
  const SOCKET socket;
  const bool acceptAnySender;
  const in_addr peerAddress;
  const platform::WindowRef owner;
  // Kept (not auto-deleted) so that they can be joined.
  CWinThread* receiveThread = nullptr;
  CWinThread* deliveryThread = nullptr;
  // Set by a close: the receive thread ends.
  platform::WakeEvent stopReading;
  // Set when datagrams were queued, when a read freed a slot the delivery
  // thread waits for, and by a close.
  platform::WakeEvent deliveryWake;
  platform::HandOff notifications;
  std::atomic<bool> running = false;  // the receive thread has started
  // Filled by the receive thread only; emptied into the ring by the
  // delivery thread, or by the owner's thread during that thread's call.
  transport::DatagramQueue queue;
  bool stopped = false;  // guarded by the transport's ringMutex
  // The delivery thread waits for a read to free a slot of the ring;
  // guarded by the transport's ringMutex.
  bool waitingForSlot = false;
};
