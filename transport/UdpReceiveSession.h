// SPDX-License-Identifier: MIT
#pragma once
// What one opening of a CUDPComm owns: its socket, its receive thread, the
// wake-up that stops a waiting receive, the channel its notifications travel
// through, and the rule for which senders it keeps. A close stops the session;
// the session is destroyed (closing its socket) only after its thread ended,
// so a thread never uses a socket that was closed under it or reused since.

#include <netinet/in.h>

#include "platform/core/WinThread.h"
#include "platform/core/Wnd.h"
#include "platform/sockets/DatagramReceive.h"
#include "platform/sockets/WinSock.h"

class CUDPComm;

struct UdpReceiveSession {
  UdpReceiveSession(CUDPComm& owner, SOCKET openedSocket, in_addr peer)
      : transport(owner), socket(openedSocket), acceptAnySender(peer.s_addr == htonl(INADDR_BROADCAST)),
        peerAddress(peer) {}
  ~UdpReceiveSession() {
    delete receiveThread;
    if (socket != INVALID_SOCKET) closesocket(socket);
  }
  UdpReceiveSession(const UdpReceiveSession&) = delete;
  UdpReceiveSession& operator=(const UdpReceiveSession&) = delete;

  // A device connection keeps only its device's datagrams; discovery (towards
  // the broadcast address) keeps every reply.
  bool Accepts(const sockaddr_in& sender) const {
    return acceptAnySender || sender.sin_addr.s_addr == peerAddress.s_addr;
  }

  CUDPComm& transport;
  const SOCKET socket;
  const bool acceptAnySender;
  const in_addr peerAddress;
  CWinThread* receiveThread = nullptr;  // kept (not auto-deleted) so that it can be joined
  platform::WakeEvent wake;
  platform::SendChannel notifyChannel;
  bool stopped = false;  // guarded by the transport's ringMutex
};
