// SPDX-License-Identifier: MIT
// Changing settings: one exchange per device, one acknowledged step per change.
#include "client/Client.h"
#include "protocol/Frame.h"

namespace client {
namespace {

// `command` is the change that was asked, not the code of the acknowledgement: the
// restart-required code is shared by the configuration commands, so it can't tell which change it
// answers.
ChangeResult ResultOf(std::uint8_t command, const protocol::FrameParts& acknowledgement) {
  const std::uint8_t status = acknowledgement.payload[0];
  Acknowledgement kind = Acknowledgement::UnknownStatus;
  // The status is looked at before the code, so a restart is reported only for status 0. A status
  // 1 that arrives under the restart-required code is still a Failure.
  if (status == protocol::STATUS_SUCCESS) {
    kind = acknowledgement.code == protocol::CMD_SET_RESTART_REQUIRED ? Acknowledgement::RestartRequired
                                                            : Acknowledgement::Success;
  } else if (status == protocol::STATUS_FAILURE) {
    kind = Acknowledgement::Failure;
  }
  return ChangeResult{command, kind, status};
}

}  // namespace

Change SetMode(protocol::AddressMode mode) { return Change{protocol::CMD_SET_IP_MODE, {static_cast<std::uint8_t>(mode)}}; }
Change SetAddress(protocol::Ipv4 address) { return Change{protocol::CMD_SET_IP, protocol::AddressPayload(address)}; }
Change SetMask(protocol::Ipv4 mask) { return Change{protocol::CMD_SET_MASK, protocol::AddressPayload(mask)}; }
Change SetGateway(protocol::Ipv4 gateway) { return Change{protocol::CMD_SET_GATEWAY, protocol::AddressPayload(gateway)}; }
Change FactoryReset() { return Change{protocol::CMD_FACTORY_RESET, protocol::FactoryResetPayload()}; }

// Builds one exchange per request, runs them all, then pairs replies with changes by position.
// Results keep the order of `requests`. Each peer may appear only once, because RunExchanges finds
// the exchange of a reply by its peer; several changes for one device belong in one request.
std::vector<ConfigureResult> Configure(Link& link, const std::vector<ConfigureRequest>& requests,
                                       const ExchangeOptions& options) {
  std::vector<Exchange> exchanges;
  exchanges.reserve(requests.size());
  for (const ConfigureRequest& request : requests) {
    Exchange exchange{request.peer, {}, {}, {}};
    for (const Change& change : request.changes) {
      // Awaiting a reply on every step is what makes replies[k] the answer to changes[k]. A step
      // that awaited none would leave no reply and shift the later ones down by one.
      exchange.steps.push_back(Step{change.command,
                                    protocol::BuildCommandFrame(change.command, change.payload.data(),
                                                      static_cast<int>(change.payload.size())),
                                    true});
    }
    exchanges.push_back(std::move(exchange));
  }
  RunExchanges(link, exchanges, options);

  std::vector<ConfigureResult> results;
  results.reserve(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const Exchange& exchange = exchanges[i];
    ConfigureResult result{exchange.peer, {}, exchange.error};
    for (std::size_t k = 0; k < requests[i].changes.size(); ++k) {
      const std::uint8_t command = requests[i].changes[k].command;
      // Replies exist only for the leading changes, as an exchange stops at the first one left
      // without an answer. With three changes and one reply, k = 0 is read from the reply, k = 1
      // becomes NoAnswer and k = 2 NotSent.
      if (k < exchange.replies.size()) {
        result.changes.push_back(ResultOf(command, exchange.replies[k]));
      } else {
        const bool first = k == exchange.replies.size();
        // The 0 only fills the field here. It equals the success status, so callers must look at
        // `acknowledgement` before they use `status`.
        result.changes.push_back(ChangeResult{command, first ? Acknowledgement::NoAnswer : Acknowledgement::NotSent, 0});
      }
    }
    results.push_back(std::move(result));
  }
  return results;
}

const char* DescribeAcknowledgement(Acknowledgement acknowledgement) {
  switch (acknowledgement) {
    case Acknowledgement::Success: return protocol::StatusMeaning(protocol::STATUS_SUCCESS);
    case Acknowledgement::RestartRequired: return protocol::RESTART_REQUIRED_MEANING;
    case Acknowledgement::Failure: return protocol::StatusMeaning(protocol::STATUS_FAILURE);
    case Acknowledgement::UnknownStatus: return "unknown status";
    case Acknowledgement::NoAnswer: return "no answer";
    case Acknowledgement::NotSent: return "not sent";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler that
  // warns about unhandled enumerators can point out a new one.
  return "";
}

}  // namespace client
