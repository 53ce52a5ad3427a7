// SPDX-License-Identifier: MIT
#pragma once
// A lean host window for fuzzing the reply path: it records nothing, holds
// what the controls show when a handler reads them, and lets a box run a
// nested delivery while it is open, as the event loop of a real message box
// keeps delivering datagrams and serial bytes.

#include <functional>

#include "dialog/HostWindow.h"

namespace fuzzing {

class FuzzHost : public HostWindow {
 public:
  // Nested deliveries stop at this depth: a real operator does not stack
  // boxes without end, and each level costs stack.
  static constexpr int MAX_BOX_DEPTH = 8;

  DWORD addresses[3] = {};
  bool radios[2] = {};
  int answer = IDNO;
  // Runs inside each box while nesting is allowed; empty for none.
  std::function<void()> whileBoxOpen;

  void SetAddress(AddressControl, DWORD) override {}
  DWORD GetAddress(AddressControl control) override { return addresses[static_cast<int>(control)]; }
  void SetRadioCheck(IpModeRadio, bool) override {}
  bool IsRadioChecked(IpModeRadio radio) override { return radios[static_cast<int>(radio)]; }
  void SetMacText(const CString&) override {}
  void AddDeviceLine(const CString&) override {}
  void TransferIn() override {}
  void TransferOut() override {}
  int ShowMessage(const CString&, const char*, UINT) override {
    if (whileBoxOpen && depth_ < MAX_BOX_DEPTH) {
      ++depth_;
      whileBoxOpen();
      --depth_;
    }
    return answer;
  }

 private:
  int depth_ = 0;
};

}  // namespace fuzzing
