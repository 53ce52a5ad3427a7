// SPDX-License-Identifier: MIT
// The reply dispatcher: what each complete reply frame does to the dialog,
// and the query chain that walks the device's settings one reply at a time.
#include "dialog/AddressBytes.h"
#include "dialog/DeviceProtocol.h"
#include "dialog/Texts.h"
#include "protocol/Frame.h"

namespace {

using Cells = std::array<int, DeviceProtocol::REPLY_BUFFER_SIZE>;

// Replies carry their code at offset 1 and payload byte k at offset 2 + k.
// Fields are read at these fixed places whatever the frame's length.
std::uint8_t ReplyCode(const Cells& reply) { return static_cast<std::uint8_t>(reply[1]); }

std::uint8_t PayloadByte(const Cells& reply, int k) {
  return static_cast<std::uint8_t>(reply[static_cast<std::size_t>(2 + k)]);
}

// The address carried in payload bytes 0 to 3.
protocol::AddressOctets PayloadAddress(const Cells& reply) {
  return {PayloadByte(reply, 0), PayloadByte(reply, 1), PayloadByte(reply, 2), PayloadByte(reply, 3)};
}

void AppendDotted(CString& text, const protocol::AddressOctets& fields) {
  text.AppendFormat("%d.%d.%d.%d", fields[0], fields[1], fields[2], fields[3]);
}

}  // namespace

void DeviceProtocol::Dispatch(const ReplyCells& reply) {
  const std::uint8_t code = ReplyCode(reply);
  if (searchRepliesOnly && code != protocol::CMD_SEARCH) return;
  switch (code) {
    case protocol::CMD_QUERY_IP_MODE:
      OnIpModeReply(reply);
      return;
    case protocol::CMD_QUERY_IP:
      OnAddressReply(reply, AddressControl::Ip);
      return;
    case protocol::CMD_QUERY_MASK:
      OnAddressReply(reply, AddressControl::Mask);
      return;
    case protocol::CMD_QUERY_GATEWAY:
      OnAddressReply(reply, AddressControl::Gateway);
      return;
    case protocol::CMD_QUERY_MAC:
      OnMacReply(reply);
      return;
    case protocol::CMD_SEARCH:
      OnSearchReply(reply);
      return;
    default:
      break;
  }
  if (protocol::IsAcknowledgementCode(code)) OnAcknowledgement(reply);
  // Anything else, the final query's reply included, ends here.
}

void DeviceProtocol::OnIpModeReply(const ReplyCells& reply) {
  const std::uint8_t mode = PayloadByte(reply, 0);
  if (mode != protocol::IP_MODE_STATIC && mode != protocol::IP_MODE_DHCP) return;  // the chain stops here
  const bool dhcp = mode == protocol::IP_MODE_DHCP;
  host.SetRadioCheck(IpModeRadio::Dhcp, dhcp);
  host.SetRadioCheck(IpModeRadio::Static, !dhcp);
  SendQuery(protocol::CMD_QUERY_IP);
}

void DeviceProtocol::OnAddressReply(const ReplyCells& reply, AddressControl control) {
  const protocol::AddressOctets fields = PayloadAddress(reply);
  replyText.Empty();
  AppendDotted(replyText, fields);
  host.SetAddress(control, AddressValue(fields));

  // Each address reply asks for the next setting of the chain. The IP reply
  // reads the device-address edit in; the later ones write it back out.
  switch (control) {
    case AddressControl::Ip:
      host.TransferIn();
      SendQuery(protocol::CMD_QUERY_MASK);
      break;
    case AddressControl::Mask:
      host.TransferOut();
      SendQuery(protocol::CMD_QUERY_GATEWAY);
      break;
    case AddressControl::Gateway:
      host.TransferOut();
      SendQuery(protocol::CMD_QUERY_MAC);
      break;
  }
}

void DeviceProtocol::OnMacReply(const ReplyCells& reply) {
  replyText.Empty();
  for (int k = 0; k < protocol::MAC_LENGTH; ++k) {
    replyText.AppendFormat(k + 1 < protocol::MAC_LENGTH ? "%.2X " : "%.2X", PayloadByte(reply, k));
  }
  host.SetMacText(replyText);
  host.TransferOut();
  SendQuery(protocol::CMD_QUERY_FINAL);
}

void DeviceProtocol::OnSearchReply(const ReplyCells& reply) {
  AppendDotted(deviceListText, PayloadAddress(reply));
  host.AddDeviceLine(deviceListText);
  deviceListText.Empty();
  host.TransferIn();
}

void DeviceProtocol::OnAcknowledgement(const ReplyCells& reply) {
  const std::uint8_t status = PayloadByte(reply, 0);
  if (status == protocol::STATUS_SUCCESS) {
    const bool restartRequired = ReplyCode(reply) == protocol::CMD_SET_RESTART_REQUIRED;
    host.ShowMessage(restartRequired ? texts::RESTART_REQUIRED : texts::CONFIGURATION_SUCCESSFUL);
  } else if (status == protocol::STATUS_FAILURE) {
    host.ShowMessage(texts::CONFIGURATION_FAILED);
  }
}
