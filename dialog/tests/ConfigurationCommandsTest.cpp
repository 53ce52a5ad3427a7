// SPDX-License-Identifier: MIT
// The Query, Submit and Factory Reset buttons: what each reads, refuses,
// shows and sends, in every connection mode.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "dialog/testing/FakeHost.h"

namespace dialog_test {
namespace {

// A box is logged as its text, caption and type flags in hex, parted by bars.
const std::string MASK_BOX = "box The last mask value should not more than 252! | (app name) | 0x0";
// Yes/No, question icon, No as the default button.
const std::string RESET_BOX = "box Please Confirm to Load Factory Settings! | Warning | 0x124";
// The two characters after 2A are the xor of the code and payload as ASCII hex digits. The payload
// 02 to 18 xors to 19, and with code 55 that makes 4C, sent as 34 43.
const std::string RESET_FRAME =
    "send 24 55 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 2A 34 43 0D 0A";

// One button press: what the controls hold, how the user answers, and the log that must follow. A
// "send" line stands for a frame in whichever mode is active; ExpectedIn adapts it to the mode.
struct ButtonCase {
  const char* name;
  void (DeviceProtocol::*handler)();
  DWORD address;  // shown in every address control
  bool dhcpChecked;
  bool staticChecked;
  int answer;  // to the confirmation box
  Log expected;
};

class ButtonTest : public ::testing::TestWithParam<std::tuple<ButtonCase, ConnectionMode>> {
 protected:
  // The host and both transports come before the protocol because members are built in order of
  // declaration and its constructor takes all three.
  FakeHost host;
  CUDPComm udp;
  CSerialPort serial;
  RecordingProtocol protocol{host, udp, serial};
};

TEST_P(ButtonTest, SendsWhatTheControlsHold) {
  const auto& [c, mode] = GetParam();
  // All three controls show the same address, so it is the command code in the frame (01 address,
  // 02 mask, 03 gateway) that tells which button was handled.
  for (AddressControl control : {AddressControl::Ip, AddressControl::Mask, AddressControl::Gateway}) {
    host.addresses[control] = c.address;
  }
  host.radios[IpModeRadio::Dhcp] = c.dhcpChecked;
  host.radios[IpModeRadio::Static] = c.staticChecked;
  host.answer = c.answer;
  protocol.connectionMode = mode;

  (protocol.*c.handler)();
  // Compares the entire log in order, so an extra box, a missing frame or a data exchange that
  // runs after the frame fails the case.
  EXPECT_EQ(host.log, ExpectedIn(mode, c.expected));
}

constexpr DWORD BLANK = 0;
// Puts the first octet in the top byte: 192, 168, 1, 10 gives 0xC0A8010A. The DWORD parameters
// keep the shift by 24 unsigned, and each argument must be at most 255 or it spills into its
// neighbour.
constexpr DWORD Address(DWORD a, DWORD b, DWORD c, DWORD d) { return a << 24 | b << 16 | c << 8 | d; }

// The mask rows sit on both sides of the limit: a last field of 252 is sent, while 253 to 255 show
// the box and send nothing.
const ButtonCase BUTTON_CASES[] = {
    {"Query", &DeviceProtocol::OnQuery, BLANK, false, false, IDOK, {"send 24 10 2A 31 30 0D 0A"}},
    // Addresses: sent as shown, a blank control refused silently.
    {"Ip", &DeviceProtocol::OnSubmitIp, Address(192, 168, 1, 10), false, false, IDOK,
     {"send 24 01 C0 A8 01 0A 2A 36 32 0D 0A"}},
    {"IpWithBlankLastField", &DeviceProtocol::OnSubmitIp, Address(10, 0, 0, 0), false, false, IDOK,
     {"send 24 01 0A 00 00 00 2A 30 42 0D 0A"}},
    {"IpBroadcastIsNotChecked", &DeviceProtocol::OnSubmitIp, Address(255, 255, 255, 255), false, false, IDOK,
     {"send 24 01 FF FF FF FF 2A 30 31 0D 0A"}},
    {"IpBlank", &DeviceProtocol::OnSubmitIp, BLANK, false, false, IDOK, {}},
    {"Gateway", &DeviceProtocol::OnSubmitGateway, Address(192, 168, 1, 1), false, false, IDOK,
     {"send 24 03 C0 A8 01 01 2A 36 42 0D 0A"}},
    {"GatewayBlank", &DeviceProtocol::OnSubmitGateway, BLANK, false, false, IDOK, {}},
    {"Mask", &DeviceProtocol::OnSubmitMask, Address(255, 255, 255, 0), false, false, IDOK,
     {"send 24 02 FF FF FF 00 2A 46 44 0D 0A"}},
    {"MaskLastField252", &DeviceProtocol::OnSubmitMask, Address(255, 255, 255, 252), false, false, IDOK,
     {"send 24 02 FF FF FF FC 2A 30 31 0D 0A"}},
    {"MaskLastField253", &DeviceProtocol::OnSubmitMask, Address(255, 255, 255, 253), false, false, IDOK,
     {MASK_BOX}},
    {"MaskLastField254", &DeviceProtocol::OnSubmitMask, Address(255, 255, 255, 254), false, false, IDOK,
     {MASK_BOX}},
    {"MaskLastField255", &DeviceProtocol::OnSubmitMask, Address(255, 255, 255, 255), false, false, IDOK,
     {MASK_BOX}},
    {"MaskNotContiguousIsNotChecked", &DeviceProtocol::OnSubmitMask, Address(255, 0, 255, 0), false, false, IDOK,
     {"send 24 02 FF 00 FF 00 2A 30 32 0D 0A"}},
    {"MaskBlank", &DeviceProtocol::OnSubmitMask, BLANK, false, false, IDOK, {}},
    // IP type: the data exchange runs first, then one frame per checked radio.
    {"IpModeDhcp", &DeviceProtocol::OnSubmitIpMode, BLANK, true, false, IDOK,
     {"transfer in", "send 24 00 01 2A 30 31 0D 0A"}},
    {"IpModeStatic", &DeviceProtocol::OnSubmitIpMode, BLANK, false, true, IDOK,
     {"transfer in", "send 24 00 00 2A 30 30 0D 0A"}},
    {"IpModeNeither", &DeviceProtocol::OnSubmitIpMode, BLANK, false, false, IDOK, {"transfer in"}},
    // Factory reset only on Yes; Enter picks the default button, No.
    {"FactoryResetYes", &DeviceProtocol::OnFactoryReset, BLANK, false, false, IDYES, {RESET_BOX, RESET_FRAME}},
    {"FactoryResetNo", &DeviceProtocol::OnFactoryReset, BLANK, false, false, IDNO, {RESET_BOX}},
};

// Runs each of the 19 rows in all three modes, 57 tests. The row name becomes part of the test
// name, so it must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Buttons, ButtonTest,
    ::testing::Combine(::testing::ValuesIn(BUTTON_CASES),
                       ::testing::Values(ConnectionMode::Udp, ConnectionMode::Serial, ConnectionMode::None)),
    CaseAndModeName<ButtonCase>);

}  // namespace
}  // namespace dialog_test
