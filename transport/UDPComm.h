// SPDX-License-Identifier: MIT
#pragma once
// CUDPComm: the datagram endpoint through which Chronel exchanges command and
// reply frames with a device. One IPv4 UDP socket bound to a chosen local
// address, one peer (a device, or 255.255.255.255 during discovery), the
// threads that receive and deliver, and a ring of five 512-byte slots where
// received datagrams wait until the owner window reads them. After storing a
// datagram the delivery thread sends WM_UDP_RECEIVED to the owner and waits
// until it has been handled; the handler takes the datagram with UDPReadBuf.
//
// Reading and delivering are separate, on two threads of each opening: a
// receive thread takes every datagram from the socket as soon as the kernel
// has it into a queue of its own in front of the ring, and never waits for
// anything but the socket (no lock it shares, no notification, no reader);
// a delivery thread stores the oldest queued datagram in the ring when a
// slot is free and sends the notification. A burst (a search answered by
// thousands of devices) therefore waits in that queue, not in the kernel's
// socket buffer, which for an ordinary user holds only about 500 replies,
// whatever the owner's thread is doing. The queue holds up to 65,536
// datagrams; what arrives beyond that is dropped and counted
// (UDPDroppedDatagrams). While the delivery thread waits for a notification
// to be handled, the owner's thread itself stores the datagrams queued
// behind it in the ring and announces them, one at a time, as part of the
// same delivery: a burst then costs a wake-up of each thread per batch, not
// per datagram.
//
// Peer rules: sends always go to the peer UDPConnect set; a received datagram
// never redirects them. Opened towards a device, the endpoint keeps only
// datagrams from that device's address; opened towards 255.255.255.255 it
// keeps datagrams from any sender. UDPLastSender tells who sent the datagram
// read last.
//
// Openings: each opening starts with an empty ring and an empty queue. A
// close drops the datagrams still queued or unread, together with a
// notification the owner has not taken yet, so nothing from an earlier
// opening is read or announced in a later one.
//
// Delivery: one notification per datagram, in the order they arrived, each
// handled before the next is sent. Notifications reach the owner on the
// thread that opened the
// endpoint (the owner's thread, which must be the thread its window belongs
// to, in Chronel the GUI thread), through that thread's running Qt event
// loop. A QCoreApplication is enough; Qt GUI and Widgets are not needed. The
// loop may be the application's (exec), a nested one (a modal box) or
// processEvents; while none runs, the delivery thread waits with its
// notification (and the receive thread goes on draining the socket). The
// hand-off (platform/core/HandOff.h) wakes the owner's thread through one
// eventfd watched by a QSocketNotifier and lets the delivery thread sleep
// until the handler has returned: nothing is allocated per datagram beyond
// the queue's growth. The owner may be destroyed while the
// endpoint is open; later notifications are then dropped with their
// datagrams.
//
// Threads: every public operation runs on the owner's thread. Closing stops
// the opening's threads and waits for them, except inside this endpoint's
// own WM_UDP_RECEIVED handler, where the delivery thread is waiting for that
// very handler: the close (or the endpoint's destruction, which is allowed
// there too) leaves the opening to the delivery under way, which waits for
// the threads and closes the socket as soon as the handler has returned.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/core/CString.h"
#include "platform/core/WinIntegers.h"
#include "platform/core/Wnd.h"
#include "platform/sockets/WinSock.h"
#include "transport/TransportExport.h"

// Sent after each stored datagram; wParam is its byte count, lParam 0.
constexpr platform::win::UINT WM_UDP_RECEIVED = 0x5F4;

struct UdpReceiveSession;

class CHRONEL_TRANSPORT_API CUDPComm {
 public:
  static constexpr int SLOT_COUNT = 5;
  static constexpr int SLOT_SIZE = 512;
  // The kernel's buffer only bridges the moments the receive thread is not
  // draining it; forced beyond the system's limit where that is allowed.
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
  // Whether the endpoint is open towards the broadcast address (discovery),
  // where it keeps datagrams from any sender.
  bool UDPIsDiscovery() const;
  // Datagrams the current opening dropped because they came while its
  // receive queue was full (the owner far behind a flood); 0 when closed.
  std::uint64_t UDPDroppedDatagrams() const;

 protected:
  static unsigned int UDPRecThread(void* transport);

 private:
  // Hands the datagrams the receive thread queued to the owner.
  static unsigned int UDPDeliveryThread(void* transport);

 private:
  // The platform names of the members below; a program using the library
  // sees them only as platform::win::NAME (see WinIntegers.h).
  using WPARAM = platform::win::WPARAM;
  using LPARAM = platform::win::LPARAM;
  using SOCKET = platform::win::SOCKET;

  friend struct UdpReceiveSession;
  friend struct UDPCommProbe;  // lets tests look at the socket and the notifications

  enum class StoreResult { Stored, Waiting, Stopped };

  bool StartThreads(UdpReceiveSession& opening);
  StoreResult StoreQueued(UdpReceiveSession& session, int& length);
  void DeliverToOwner(const UdpReceiveSession& delivering, WPARAM wParam, LPARAM lParam);
  void DropNewestDatagram();
  void EmptyRingLocked();
  void EndOpening();
  void CopyFrom(const CUDPComm& other);

  CWnd* ownerWindow = nullptr;
  SOCKET socketHandle = platform::win::INVALID_SOCKET;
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

  // Guards the ring and every session's stop flag against the delivery
  // thread (never taken by a receive thread); a read that frees a slot the
  // delivery thread waits for, or a close, sets its wake-up.
  mutable std::mutex ringMutex;

  // The current opening's socket, threads, queue and hand-off; shared with a
  // delivery under way (see UdpReceiveSession).
  std::shared_ptr<UdpReceiveSession> session;
};
