// SPDX-License-Identifier: MIT
#pragma once
// Devices that the simulator cannot play, because each of its devices owns
// its address: several devices that claim one address. Played on port 23 of
// the lab's device side (with no simulator there) by a thread of the test.
// Each device answers a search with its claim, from its own address, and
// every query sent to its own address as a device with that MAC would; two
// devices on one address both answer, and so do two devices with one MAC.

#include <netinet/in.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/Client.h"
#include "tests/lab/LabNetwork.h"

namespace ctltest {

struct ClaimingDevice {
  protocol::Ipv4 address = 0;  // where it answers from (one of the lab's device addresses)
  protocol::Ipv4 claim = 0;    // the address its search answer carries
  protocol::Mac mac{};
  std::uint8_t mode = 0;     // its answer to the mode query: 0 static, 1 dhcp, anything else a faulty device
};

// The settings a claiming device reports: its claim and its MAC, the rest fixed.
protocol::Settings SettingsOf(const ClaimingDevice& device);
// Its reply frame to a command with `code`; nullopt for a code it does not answer.
std::optional<protocol::Bytes> ReplyOf(const ClaimingDevice& device, std::uint8_t code);

class ClaimingDevices {
 public:
  ClaimingDevices(const lab::LabNetwork& lab, std::vector<ClaimingDevice> devices);
  ~ClaimingDevices();
  ClaimingDevices(const ClaimingDevices&) = delete;
  ClaimingDevices& operator=(const ClaimingDevices&) = delete;

  bool Ready() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

 private:
  void Serve();
  void Answer(protocol::Ipv4 from, const protocol::Bytes& frame, const sockaddr_in& to) const;

  std::vector<ClaimingDevice> devices_;
  int fd_ = -1;
  std::string error_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace ctltest
