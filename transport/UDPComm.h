// SPDX-License-Identifier: MIT
#pragma once
// CUDPComm: the datagram endpoint through which Chronel exchanges command and
// reply frames with a device. One IPv4 UDP socket bound to a chosen local
// address, one peer (a device, or 255.255.255.255 during discovery), a
// receive thread, and a ring of five 512-byte slots where received datagrams
// wait until the owner window reads them. After storing a datagram the
// receive thread sends WM_UDP_RECEIVED to the owner and waits until it has
// been handled; the handler takes the datagram with UDPReadBuf.
//
// Peer rules: sends always go to the peer UDPConnect set; a received datagram
// never redirects them. Opened towards a device, the endpoint keeps only
// datagrams from that device's address; opened towards 255.255.255.255 it
// keeps datagrams from any sender. UDPLastSender tells who sent the datagram
// read last.
//
// Threads: every public operation runs on the owner's (GUI) thread. Closing
// stops the receive thread and waits for it, except when the close runs
// inside this endpoint's own WM_UDP_RECEIVED handler: the thread is then
// waiting for that very handler, so it is left to end on its own once the
// handler returns (it no longer receives or stores anything) and is waited
// for at the next opening, close or destruction. Destroying the endpoint
// inside its own handler is not supported.

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"
#include "platform/core/Wnd.h"
#include "platform/sockets/WinSock.h"
#include "transport/TransportExport.h"

// Sent after each stored datagram; wParam is its byte count, lParam 0.
constexpr UINT WM_UDP_RECEIVED = 0x5F4;

class UdpNotifier;
struct UdpReceiveSession;

class CHRONEL_TRANSPORT_API CUDPComm {
 public:
  static constexpr int SLOT_COUNT = 5;
  static constexpr int SLOT_SIZE = 512;
  // The kernel buffer holds a burst of replies (a search answered by
  // thousands of devices) while the owner works through the ring.
  static constexpr int RECEIVE_BUFFER_REQUEST = 4 * 1024 * 1024;

  CUDPComm();
  virtual ~CUDPComm();
  // A copy takes the settings (owner, peer) and the unread datagrams, but is
  // closed: a socket and a receive thread belong to one endpoint only.
  CUDPComm(const CUDPComm& other);
  CUDPComm& operator=(const CUDPComm& other);

  int InitWinsock();
  int UDPConnect(CWnd* owner, unsigned int port, CString remoteAddress, CString localAddress);
  void UDPClose();
  int UDPGetState();
  int UDPSend(char* data, int length);
  int UDPReadBuf(char* buffer, int size);

  // The sender (address and port) of the datagram UDPReadBuf took last; all
  // zero before the first read.
  sockaddr_in UDPLastSender() const;
  // The socket receive buffer the kernel granted at the latest opening.
  int UDPReceiveBufferSize() const;

 protected:
  static unsigned int UDPRecThread(void* transport);

 private:
  friend class UdpNotifier;
  friend struct UDPCommProbe;  // lets tests look at the socket

  enum class StoreResult { Stored, Ignored, Stopped };

  bool WaitForFreeSlot(const UdpReceiveSession& session);
  StoreResult StoreDatagram(const UdpReceiveSession& session, const char* bytes, int length,
                            const sockaddr_in& sender);
  void DeliverToOwner(WPARAM wParam, LPARAM lParam);
  void EndOpening();
  void JoinRetiredSessions();
  void CopyFrom(const CUDPComm& other);

  CWnd* ownerWindow = nullptr;
  SOCKET socketHandle = INVALID_SOCKET;
  sockaddr_in peerAddress{};
  int peerAddressLength = 0;
  std::atomic<int> state{0};
  int writeIndex = 0;
  char slotData[SLOT_COUNT][SLOT_SIZE] = {};
  int slotLength[SLOT_COUNT] = {};
  int filledCount = 0;
  int readIndex = 0;

  sockaddr_in slotSender[SLOT_COUNT] = {};
  sockaddr_in lastSender{};
  int receiveBufferSize = 0;

  // Guards the ring and every session's stop flag against the receive
  // thread; `slotFreed` ends the thread's wait on a full ring (a read or a
  // close signals it).
  mutable std::mutex ringMutex;
  std::condition_variable slotFreed;

  // The current opening's socket, receive thread and notification channel,
  // and the earlier openings whose threads have not been waited for yet.
  std::unique_ptr<UdpReceiveSession> session;
  std::vector<std::unique_ptr<UdpReceiveSession>> retiredSessions;
  std::unique_ptr<UdpNotifier> notifier;  // hands notifications to the owner on its thread
  int handlerDepth = 0;                   // owner's thread only: inside our own notification
};
