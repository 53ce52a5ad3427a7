// SPDX-License-Identifier: MIT
#pragma once
// The operations through which the protocol handlers read and change the
// main dialog's controls. The dialog implements them over its widgets; tests
// implement them with a fake that records what was shown, set and sent.

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

// The three address controls of the IP Configuration group.
enum class AddressControl {
  Ip,       // 1054 "IPAddress1"
  Mask,     // 1055 "IPAddress2"
  Gateway,  // 1056 "IPAddress3"
};

// The two radio buttons of the IP Type row.
enum class IpModeRadio {
  Dhcp,    // 1011 "DHCP"
  Static,  // 1013 "Static"
};

class HostWindow {
 public:
  virtual ~HostWindow() = default;

  // Shows a 32-bit address as four fields, the first from the most significant byte.
  virtual void SetAddress(AddressControl control, DWORD address) = 0;
  // The 32-bit address shown, first field in the most significant byte; a blank field reads as 0.
  virtual DWORD GetAddress(AddressControl control) = 0;
  virtual void SetRadioCheck(IpModeRadio radio, bool checked) = 0;
  virtual bool IsRadioChecked(IpModeRadio radio) = 0;
  // Replaces the text of the MAC edit 1010.
  virtual void SetMacText(const CString& text) = 0;
  // Adds a line to the device list 1050, which keeps its lines sorted as text.
  virtual void AddDeviceLine(const CString& text) = 0;
  // Edit 1036 to the device address member (UpdateData(TRUE)).
  virtual void TransferIn() = 0;
  // The device address member to edit 1036 (UpdateData(FALSE)).
  virtual void TransferOut() = 0;
  // A modal message box owned by the dialog. A null caption shows the
  // application name. `type` holds the MB_ button, icon and default-button
  // flags. Gives the answer (IDOK, IDYES, IDNO, ...).
  virtual int ShowMessage(const CString& text, const char* caption = nullptr, UINT type = MB_OK) = 0;
};
