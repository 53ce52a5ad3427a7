// SPDX-License-Identifier: MIT
#pragma once
// Test doubles for the protocol: a host window that records every effect on
// the dialog as one line of an ordered log, and a protocol whose transport
// hand-offs add the frames they are given to the same log. One log keeps
// the order of effects visible (radios before the follow-up query, a box
// before the frame it confirms).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "dialog/DeviceProtocol.h"
#include "transport/SerialPort.h"
#include "transport/UDPComm.h"

namespace dialog_test {

using Log = std::vector<std::string>;

// Bytes written as the hex an operator would see on the wire: "24 10 0D 0A".
inline std::string Hex(const std::uint8_t* bytes, std::size_t length) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    if (!text.empty()) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// The inverse: "24 10 0D 0A" to bytes.
inline std::vector<std::uint8_t> Bytes(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 2 <= hex.size(); i += 3) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

inline std::string Dotted(DWORD address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 255u,
                (address >> 8) & 255u, address & 255u);
  return text;
}

// Expected logs write the frames a handler sends as "send <hex>"; this turns
// them into what the given connection mode records: the route's name, or
// nothing at all in mode None.
inline Log ExpectedIn(ConnectionMode mode, const Log& expected) {
  Log result;
  for (const std::string& line : expected) {
    if (line.rfind("send ", 0) != 0) {
      result.push_back(line);
    } else if (mode == ConnectionMode::Udp) {
      result.push_back("udp " + line.substr(5));
    } else if (mode == ConnectionMode::Serial) {
      result.push_back("serial " + line.substr(5));
    }
  }
  return result;
}

inline const char* ModeName(ConnectionMode mode) {
  switch (mode) {
    case ConnectionMode::None: return "None";
    case ConnectionMode::Serial: return "Serial";
    case ConnectionMode::Udp: return "Udp";
  }
  return "?";
}

// Names the tests of a table crossed with the connection modes: "Mask_Udp".
template <typename Case>
std::string CaseAndModeName(const ::testing::TestParamInfo<std::tuple<Case, ConnectionMode>>& tc) {
  return std::string(std::get<0>(tc.param).name) + "_" + ModeName(std::get<1>(tc.param));
}

inline const char* ControlName(AddressControl control) {
  switch (control) {
    case AddressControl::Ip: return "Ip";
    case AddressControl::Mask: return "Mask";
    case AddressControl::Gateway: return "Gateway";
  }
  return "?";
}

inline const char* RadioName(IpModeRadio radio) { return radio == IpModeRadio::Dhcp ? "Dhcp" : "Static"; }

class FakeHost : public HostWindow {
 public:
  Log log;
  // What the controls show when a handler reads them.
  std::map<AddressControl, DWORD> addresses;
  std::map<IpModeRadio, bool> radios;
  // The button the operator presses in the next boxes.
  int answer = IDOK;
  // Runs while a box is open, as the nested event loop of a real box would
  // run other handlers.
  std::function<void()> whileBoxOpen;

  void SetAddress(AddressControl control, DWORD address) override {
    log.push_back(std::string("address ") + ControlName(control) + " " + Dotted(address));
  }
  DWORD GetAddress(AddressControl control) override { return addresses[control]; }
  void SetRadioCheck(IpModeRadio radio, bool checked) override {
    log.push_back(std::string("radio ") + RadioName(radio) + (checked ? " on" : " off"));
  }
  bool IsRadioChecked(IpModeRadio radio) override { return radios[radio]; }
  void SetMacText(const CString& text) override { log.push_back("mac " + text.str()); }
  void AddDeviceLine(const CString& text) override { log.push_back("line " + text.str()); }
  void TransferIn() override { log.push_back("transfer in"); }
  void TransferOut() override { log.push_back("transfer out"); }
  int ShowMessage(const CString& text, const char* caption, UINT type) override {
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%X", type);
    log.push_back("box " + text.str() + " | " + (caption ? caption : "(app name)") + " | " + flags);
    if (whileBoxOpen) {
      auto nested = std::move(whileBoxOpen);  // one nested run per box
      nested();
    }
    return answer;
  }
};

// The protocol with its transport hand-offs recorded instead of performed.
class RecordingProtocol : public DeviceProtocol {
 public:
  RecordingProtocol(FakeHost& fakeHost, CUDPComm& udp, CSerialPort& serial)
      : DeviceProtocol(fakeHost, udp, serial), host_(fakeHost) {}

  void Feed(const std::string& hex) {
    for (std::uint8_t byte : Bytes(hex)) OnDeviceByte(byte);
  }

 protected:
  void WriteSerial(char* data, int length) override { Record("serial ", data, length); }
  void WriteUdp(char* data, int length) override { Record("udp ", data, length); }

 private:
  void Record(const char* route, const char* data, int length) {
    host_.log.push_back(route + Hex(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)));
  }
  FakeHost& host_;
};

}  // namespace dialog_test
