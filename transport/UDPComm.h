#pragma once
// CUDPComm: the datagram endpoint through which Chronel exchanges command and
// reply frames with a device. One IPv4 UDP socket bound to a chosen local
// address, one peer (a device, or 255.255.255.255 during discovery), a
// receive thread, and a ring of five 512-byte slots where received datagrams
// wait until the owner window reads them. After storing a datagram the
// receive thread sends WM_UDP_RECEIVED to the owner and waits until it has
// been handled; the handler takes the datagram with UDPReadBuf.

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"
#include "platform/core/Wnd.h"
#include "transport/TransportExport.h"

// Sent after each stored datagram; wParam is its byte count, lParam 0.
constexpr UINT WM_UDP_RECEIVED = 0x5F4;

class CHRONEL_TRANSPORT_API CUDPComm {
 public:
  static constexpr int SLOT_COUNT = 5;
  static constexpr int SLOT_SIZE = 512;

  CUDPComm();
  virtual ~CUDPComm();
  CUDPComm(const CUDPComm& other);
  CUDPComm& operator=(const CUDPComm& other);

  int InitWinsock();
  int UDPConnect(CWnd* owner, unsigned int port, CString remoteAddress, CString localAddress);
  void UDPClose();
  int UDPGetState();
  int UDPSend(char* data, int length);
  int UDPReadBuf(char* buffer, int size);

 protected:
  static unsigned int UDPRecThread(void* transport);

  // The implementation's further members follow in UDPComm.cpp's own design.
};
