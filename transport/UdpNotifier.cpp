// SPDX-License-Identifier: MIT
#include "transport/UdpNotifier.h"

#include "transport/UDPComm.h"

// Forwards WM_UDP_RECEIVED to the transport and drops any other message without reaching CWnd's
// handling; the sender gets 0 either way.
LRESULT UdpNotifier::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_UDP_RECEIVED) transport_.DeliverToOwner(wParam, lParam);
  return 0;
}
