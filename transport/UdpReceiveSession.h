#pragma once
// What one opening of a CUDPComm owns: its socket, its receive thread, the
// wake-up that stops a waiting receive, the hand-off its notifications travel
// through, the owner window they are for, and the rule for which senders it
// keeps.
//
// A session is shared: the endpoint holds it while the opening stands, and a
// delivery holds it while the owner's handler runs, so a handler that closes
// or destroys the endpoint does not pull the session away from under the
// delivery. Whoever lets go of it last ends it: the destructor waits for the
// receive thread (stopped by then), then closes the socket, the wake-up and
// the hand-off, so a thread never uses a socket that was closed under it or
// reused since.

#include <netinet/in.h>

#include <memory>

#include "platform/core/HandOff.h"
#include "platform/core/WinThread.h"
#include "platform/core/Wnd.h"
#include "platform/sockets/DatagramReceive.h"
#include "platform/sockets/WinSock.h"

class CUDPComm;

struct UdpReceiveSession : std::enable_shared_from_this<UdpReceiveSession> {
  UdpReceiveSession(CUDPComm& endpoint, SOCKET openedSocket, in_addr peer, platform::WindowRef ownerWindow,
                    platform::HandOff::Handler deliver)
      : transport(endpoint), socket(openedSocket), acceptAnySender(peer.s_addr == htonl(INADDR_BROADCAST)),
        peerAddress(peer), owner(std::move(ownerWindow)), notifications(std::move(deliver)) {}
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

  CUDPComm& transport;  // used by the receive thread only while the opening stands
  const SOCKET socket;
  const bool acceptAnySender;
  const in_addr peerAddress;
  const platform::WindowRef owner;
  CWinThread* receiveThread = nullptr;  // kept (not auto-deleted) so that it can be joined
  platform::WakeEvent wake;
  platform::HandOff notifications;
  bool stopped = false;  // guarded by the transport's ringMutex
};
