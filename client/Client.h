// SPDX-License-Identifier: MIT
#pragma once
// What a companion tool can ask of devices, and what it gets back. Every
// call runs to its end and returns one result per device as a value: the
// settings or acknowledgements it got, or why it got none. Nothing here
// prints; tracing and progress are callbacks.
//
//   UdpLink link;  link.Open(0, 0, "");   // any address, a port the system picks
//   auto results = client::ReadSettings(link, {{device, 23}}, options);
//
// Settings are read with the query chain (mode, address, mask, gateway, MAC,
// then the final query, which is sent but not waited for). Changes are sent
// one after another per device, each waiting for its acknowledgement;
// devices are worked on side by side.

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "client/Exchange.h"
#include "client/Link.h"
#include "posix/Result.h"
#include "protocol/Frame.h"
#include "protocol/Settings.h"

namespace client {

struct SettingsResult {
  Peer peer;
  std::optional<protocol::Settings> settings;
  std::string error;  // why there are none
  // What every reply said, when every query was answered, even when a value
  // is none a device may hold (an address mode other than static or DHCP
  // stays as its number): to show what the device gave.
  std::optional<protocol::Settings> given = std::nullopt;
};

std::vector<SettingsResult> ReadSettings(Link& link, const std::vector<Peer>& peers, const ExchangeOptions& options);

// Every MAC that answers a MAC query sent to each peer, heard over one whole
// timeout (not only the first answer): two devices that share an address
// both answer, where a device that repeats itself gives one MAC. A peer that
// gives none is asked again, up to the retries.
std::vector<std::vector<protocol::Mac>> HearMacs(Link& link, const std::vector<Peer>& peers, const ExchangeOptions& options);
// What to say of an address at which devices with these MACs (more than
// one) all answer, in MAC order: "devices 02:00:..:0A and 02:00:..:0B answer
// at this address".
std::string DescribeSharedAddress(std::vector<protocol::Mac> macs);

// One configuration command.
struct Change {
  std::uint8_t command = 0;
  protocol::Bytes payload;
};
Change SetMode(protocol::AddressMode mode);
Change SetAddress(protocol::Ipv4 address);
Change SetMask(protocol::Ipv4 mask);
Change SetGateway(protocol::Ipv4 gateway);
Change FactoryReset();

enum class Acknowledgement {
  Success,          // status 0
  RestartRequired,  // status 0 on the acknowledgement 0x04: takes effect after a restart
  Failure,          // status 1
  UnknownStatus,    // any other status byte
  NoAnswer,         // no acknowledgement within the retries
  NotSent,          // an earlier change of the same device went unanswered
};

struct ChangeResult {
  std::uint8_t command = 0;
  Acknowledgement acknowledgement = Acknowledgement::NotSent;
  std::uint8_t status = 0;  // the status byte, when one came
};

struct ConfigureRequest {
  Peer peer;
  std::vector<Change> changes;
};

struct ConfigureResult {
  Peer peer;
  std::vector<ChangeResult> changes;  // one per change asked, in order
  std::string error;                  // empty when every change was acknowledged (whatever its status)
};

std::vector<ConfigureResult> Configure(Link& link, const std::vector<ConfigureRequest>& requests,
                                       const ExchangeOptions& options);

// One word for an acknowledgement: "success", "restart required", "failure"...
const char* DescribeAcknowledgement(Acknowledgement acknowledgement);

// Discovery: the search frame sent from each local address (a broadcast, or
// to the destinations asked), and every search reply heard within the wait,
// from anyone.
struct SearchSource {
  protocol::Ipv4 local = 0;
  std::string interfaceName;  // ties the broadcast to this interface when allowed
};

struct SearchAnswer {
  protocol::Ipv4 device = 0;  // the address the reply carries
  protocol::Ipv4 source = 0;  // the address it came from
  protocol::Ipv4 local = 0;   // the local address that heard it
  int count = 0;    // how many times this same answer was heard
};

struct SearchRequest {
  std::vector<SearchSource> sources;
  std::uint16_t devicePort = protocol::DEVICE_UDP_PORT;
  std::uint16_t localPort = 0;  // devices answer the sender's port: any will do
  std::chrono::milliseconds wait{1000};
  // Stop listening once this many distinct answers were heard (0: listen
  // for the whole wait).
  std::size_t expected = 0;
  // Where the search frame goes: the limited broadcast when empty, else each
  // of these addresses (a subnet's directed broadcast, or every host of a
  // swept range), at most `rate` datagrams a second over every source (0: no limit), in
  // `rounds` rounds spaced over the wait (see SearchSchedule).
  std::vector<protocol::Ipv4> destinations;
  int rate = 0;
  int rounds = 1;
  std::function<void(const TraceEvent&)> trace;
  // Destinations done, over all rounds (an address skipped for having
  // answered counts as done), and the addresses heard from so far; once more
  // with sent == total when the search ends.
  std::function<void(std::size_t sent, std::size_t total, std::size_t heard)> progress;
};

// The answers in the order first heard, duplicates folded; a failure when a
// source could not be opened or a broadcast could not leave.
posix::Status Search(const SearchRequest& request, std::vector<SearchAnswer>& answers);

}  // namespace client
