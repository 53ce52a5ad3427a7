// SPDX-License-Identifier: MIT
// The Submit buttons of the IP Configuration group and Factory Reset: each
// turns the operator's input into one command frame. None of them waits for
// the device; its acknowledgement arrives later through the dispatcher.
#include "dialog/AddressBytes.h"
#include "dialog/DeviceProtocol.h"
#include "dialog/Texts.h"
#include "protocol/Frame.h"

void DeviceProtocol::OnSubmitIp() { SubmitAddress(AddressControl::Ip, protocol::CMD_SET_IP); }
void DeviceProtocol::OnSubmitMask() { SubmitAddress(AddressControl::Mask, protocol::CMD_SET_MASK); }
void DeviceProtocol::OnSubmitGateway() { SubmitAddress(AddressControl::Gateway, protocol::CMD_SET_GATEWAY); }

void DeviceProtocol::SubmitAddress(AddressControl control, std::uint8_t code) {
  const DWORD value = host.GetAddress(control);
  // A blank control (0.0.0.0) is taken as "nothing entered".
  if (value == 0) return;
  const protocol::AddressOctets fields = AddressOctetsOf(value);
  if (control == AddressControl::Mask && fields[3] > protocol::MASK_LAST_FIELD_LIMIT) {
    host.ShowMessage(texts::MASK_LAST_FIELD_TOO_LARGE);
    return;
  }
  SendFrame(protocol::BuildCommandFrame(code, fields.data(), static_cast<int>(fields.size())));
}

void DeviceProtocol::OnSubmitIpMode() {
  host.TransferIn();
  // Both radios are read before anything is sent.
  const bool dhcp = host.IsRadioChecked(IpModeRadio::Dhcp);
  const bool isStatic = host.IsRadioChecked(IpModeRadio::Static);
  if (dhcp) SendFrame(protocol::BuildCommandFrame(protocol::CMD_SET_IP_MODE, &protocol::IP_MODE_DHCP, 1));
  if (isStatic) SendFrame(protocol::BuildCommandFrame(protocol::CMD_SET_IP_MODE, &protocol::IP_MODE_STATIC, 1));
}

void DeviceProtocol::OnFactoryReset() {
  const int answer = host.ShowMessage(texts::FACTORY_RESET_CONFIRM, texts::FACTORY_RESET_CAPTION,
                                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (answer != IDYES) return;
  const auto payload = protocol::FactoryResetPayload();
  SendFrame(protocol::BuildCommandFrame(protocol::CMD_FACTORY_RESET, payload.data(), static_cast<int>(payload.size())));
}
