// SPDX-License-Identifier: MIT
#include "transport/UDPComm.h"

#include <algorithm>
#include <cstring>

#include "posix/UdpSocket.h"
#include "transport/UdpReceiveSession.h"

namespace {

constexpr WORD WINSOCK_2_2 = 0x0202;

int NextSlot(int index) { return (index + 1) % CUDPComm::SLOT_COUNT; }

// Converts a dotted-decimal IPv4 text; false (and `address` untouched) when
// the text is not one.
bool ParseIPv4(const CString& text, in_addr& address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text, &parsed) != 1) return false;
  address = parsed;
  return true;
}

}  // namespace

CUDPComm::CUDPComm() = default;

CUDPComm::~CUDPComm() {
  UDPClose();
  state = 0;
}

CUDPComm::CUDPComm(const CUDPComm& other) { CopyFrom(other); }

CUDPComm& CUDPComm::operator=(const CUDPComm& other) {
  if (this != &other) {
    UDPClose();
    CopyFrom(other);
  }
  return *this;
}

// Settings and unread datagrams only; this object stays closed.
void CUDPComm::CopyFrom(const CUDPComm& other) {
  ownerWindow = other.ownerWindow;
  peerAddress = other.peerAddress;
  peerAddressLength = other.peerAddressLength;
  receiveBufferSize = other.receiveBufferSize;
  std::scoped_lock lock(ringMutex, other.ringMutex);
  std::memcpy(slotData, other.slotData, sizeof slotData);
  std::memcpy(slotLength, other.slotLength, sizeof slotLength);
  std::memcpy(slotSender, other.slotSender, sizeof slotSender);
  writeIndex = other.writeIndex;
  readIndex = other.readIndex;
  filledCount = other.filledCount;
  lastSender = other.lastSender;
}

int CUDPComm::InitWinsock() {
  WSADATA data;
  if (WSAStartup(WINSOCK_2_2, &data) != 0) return 0;
  const int negotiatedMajor = data.wVersion & 0xFF;
  const int highestMinor = data.wHighVersion >> 8;
  if (negotiatedMajor == 2 && highestMinor == 2) return 1;
  WSACleanup();
  return 0;
}

int CUDPComm::UDPConnect(CWnd* owner, unsigned int port, CString remoteAddress, CString localAddress) {
  if (state == 1) return 1;
  // Only a dotted-decimal IPv4 text names a peer. Opening with anything else
  // would send to whatever peer an earlier opening left behind.
  in_addr remote{};
  if (!ParseIPv4(remoteAddress, remote)) return 0;

  ownerWindow = owner;
  if (InitWinsock() != 1) return 0;

  peerAddressLength = sizeof(sockaddr_in);
  peerAddress.sin_family = AF_INET;
  peerAddress.sin_port = htons(static_cast<uint16_t>(port));
  peerAddress.sin_addr = remote;

  socketHandle = socket(AF_INET, SOCK_DGRAM, 0);
  if (socketHandle == INVALID_SOCKET) {
    WSACleanup();
    return 0;
  }
  // A local text that is no address leaves the socket on every local address.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ParseIPv4(localAddress, local.sin_addr);
  // Neither result matters to the opening: an unbound socket still works on
  // a port the system picks, and only discovery needs the broadcast option.
  bind(socketHandle, reinterpret_cast<const sockaddr*>(&local), sizeof local);
  const int enable = 1;
  setsockopt(socketHandle, SOL_SOCKET, SO_BROADCAST, &enable, sizeof enable);
  receiveBufferSize = posix::RequestReceiveBuffer(socketHandle, RECEIVE_BUFFER_REQUEST);

  auto opened = std::make_shared<UdpReceiveSession>(*this, socketHandle, remote,
                                                    owner ? owner->Ref() : platform::WindowRef());
  // A handler that closes or destroys this endpoint leaves the opening to
  // the delivery under way, which ends it once the handler has returned.
  opened->notifications.KeepAliveWhileDelivering(opened);
  if (!StartThreads(*opened)) {
    opened.reset();  // closes the socket
    WSACleanup();
    return 0;
  }
  {
    std::lock_guard lock(ringMutex);
    EmptyRingLocked();
  }
  session = std::move(opened);
  state = 1;
  session->receiveThread->ResumeThread();
  session->deliveryThread->ResumeThread();
  // The first replies may follow the first send at once, by the thousand:
  // the thread must be taking datagrams by then, not wait behind whatever
  // else a busy machine runs for longer than the kernel's buffer lasts.
  session->running.wait(false);
  return 1;
}

// Starts both threads of an opening, suspended; a thread object is kept
// after its thread ends so that the session can wait for it, and clearing
// m_bAutoDelete before the thread runs requires starting it suspended. On
// failure none is left running.
bool CUDPComm::StartThreads(UdpReceiveSession& opening) {
  if (!opening.IsValid()) return false;
  const auto start = [&opening](AFX_THREADPROC proc) {
    CWinThread* thread = AfxBeginThread(proc, &opening, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (thread) thread->m_bAutoDelete = FALSE;
    return thread;
  };
  opening.receiveThread = start(UDPRecThread);
  if (opening.receiveThread == nullptr) return false;
  opening.deliveryThread = start(UDPDeliveryThread);
  if (opening.deliveryThread == nullptr) {
    // Ends as soon as it runs; the session waits for it.
    opening.stopReading.Set();
    opening.receiveThread->ResumeThread();
    return false;
  }
  return true;
}

void CUDPComm::UDPClose() {
  if (state == 0) return;
  state = 0;
  EndOpening();
  WSACleanup();
}

// Stops the current session's threads wherever they wait (socket, full
// ring, empty queue, notification), drops what the opening left unread or
// queued, and lets go of the session. Letting go waits for the threads,
// unless the session's delivery is running beneath this call: the delivery
// holds the session too, and ends it once the owner's handler has returned.
void CUDPComm::EndOpening() {
  {
    std::lock_guard lock(ringMutex);
    session->stopped = true;
    EmptyRingLocked();
  }
  session->stopReading.Set();
  session->deliveryWake.Set();
  session->notifications.Close();
  session.reset();
}

void CUDPComm::EmptyRingLocked() {
  filledCount = 0;
  readIndex = 0;
  writeIndex = 0;
}

int CUDPComm::UDPGetState() { return state; }

int CUDPComm::UDPSend(char* data, int length) {
  if (state == 0 || length < 0) return -1;
  const ssize_t sent = sendto(socketHandle, data, static_cast<std::size_t>(length), 0,
                              reinterpret_cast<const sockaddr*>(&peerAddress),
                              static_cast<socklen_t>(peerAddressLength));
  return sent < 0 ? -1 : static_cast<int>(sent);
}

int CUDPComm::UDPReadBuf(char* buffer, int size) {
  int copied = 0;
  {
    std::lock_guard lock(ringMutex);
    if (filledCount <= 0) return 0;
    copied = std::clamp(slotLength[readIndex], 0, std::max(size, 0));
    if (copied > 0) std::memcpy(buffer, slotData[readIndex], static_cast<std::size_t>(copied));
    lastSender = slotSender[readIndex];
    --filledCount;
    readIndex = NextSlot(readIndex);
    if (session && session->waitingForSlot) {
      session->waitingForSlot = false;
      session->deliveryWake.Set();
    }
  }
  return copied;
}

sockaddr_in CUDPComm::UDPLastSender() const {
  std::lock_guard lock(ringMutex);
  return lastSender;
}

int CUDPComm::UDPReceiveBufferSize() const { return receiveBufferSize; }

// Moves the oldest queued datagram into the ring when a slot is free and
// gives its length; otherwise notes whether the delivery thread waits for a
// read. Runs on the delivery thread, or on the owner's thread during its
// call; the receive thread fills the queue meanwhile without waiting.
CUDPComm::StoreResult CUDPComm::StoreQueued(UdpReceiveSession& receiving, int& length) {
  std::lock_guard lock(ringMutex);
  if (receiving.stopped) return StoreResult::Stopped;
  receiving.waitingForSlot = !receiving.queue.Empty() && filledCount >= SLOT_COUNT;
  if (receiving.queue.Empty() || receiving.waitingForSlot) return StoreResult::Waiting;
  const transport::DatagramQueue::Datagram datagram = receiving.queue.Front();
  std::memcpy(slotData[writeIndex], datagram.bytes, static_cast<std::size_t>(datagram.length));
  slotLength[writeIndex] = datagram.length;
  slotSender[writeIndex] = datagram.sender;
  ++filledCount;
  writeIndex = NextSlot(writeIndex);
  length = datagram.length;
  receiving.queue.Pop();
  return StoreResult::Stored;
}

bool CUDPComm::UDPIsDiscovery() const { return state == 1 && session->acceptAnySender; }

std::uint64_t CUDPComm::UDPDroppedDatagrams() const { return state == 1 ? session->queue.Dropped() : 0; }

// Runs on the owner's thread for each stored datagram of the current
// opening. An owner that no longer exists is not told, and the datagram it
// would have read goes with the notification.
void CUDPComm::DeliverToOwner(const UdpReceiveSession& delivering, WPARAM wParam, LPARAM lParam) {
  CWnd* owner = delivering.owner.Get();
  if (owner == nullptr) {
    DropNewestDatagram();
    return;
  }
  owner->SendMessage(WM_UDP_RECEIVED, wParam, lParam);
}

void CUDPComm::DropNewestDatagram() {
  std::lock_guard lock(ringMutex);
  if (filledCount == 0) return;
  --filledCount;
  writeIndex = (writeIndex + SLOT_COUNT - 1) % SLOT_COUNT;
}

// The receive thread of one opening: reads the socket into the queue until
// the opening is closed, and nothing else (see UdpReceiveSession). It uses
// only its session's socket, so a thread left over from an earlier opening
// never receives on a later one's.
unsigned int CUDPComm::UDPRecThread(void* openingSession) {
  auto& receiving = *static_cast<UdpReceiveSession*>(openingSession);
  receiving.running = true;
  receiving.running.notify_one();
  receiving.ReadUntilStopped();
  return 0;
}

// The delivery thread of one opening: stores the oldest queued datagram in
// the ring when a slot is free and hands its notification to the owner,
// until the opening is closed.
unsigned int CUDPComm::UDPDeliveryThread(void* openingSession) {
  auto& delivering = *static_cast<UdpReceiveSession*>(openingSession);
  CUDPComm& transport = delivering.transport;
  for (;;) {
    int length = 0;
    switch (transport.StoreQueued(delivering, length)) {
      case StoreResult::Stopped:
        return 0;
      case StoreResult::Waiting:
        // Nothing queued, or every slot unread: until datagrams are queued,
        // a read frees a slot, or a close.
        delivering.deliveryWake.Wait();
        delivering.deliveryWake.Reset();
        break;
      case StoreResult::Stored:
        // A closed hand-off means the opening ended, maybe with the endpoint
        // itself inside the handler: the thread then touches nothing more.
        if (!delivering.notifications.Call(static_cast<WPARAM>(length), 0)) return 0;
        break;
    }
  }
}
