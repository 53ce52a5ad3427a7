// SPDX-License-Identifier: MIT
#pragma once
// The window the receive thread sends its notifications to. It passes each
// one on to the transport's owner window on the owner's thread, and lets the
// transport know when a close runs inside its own notification handler (the
// thread is then waiting for that handler, so the close must not wait for
// the thread).

#include "platform/core/Wnd.h"

class CUDPComm;

class UdpNotifier : public CWnd {
 public:
  explicit UdpNotifier(CUDPComm& transport) : transport_(transport) {}
  ~UdpNotifier() override { ReleasePendingSends(); }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  CUDPComm& transport_;
};
