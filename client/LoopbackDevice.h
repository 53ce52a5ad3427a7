// SPDX-License-Identifier: MIT
#pragma once
// A device played on 127.0.0.1 by a thread of this process: for the
// doctor's self-test and for the engine's tests. Each datagram it receives
// goes to a script that says what to send back and when; by default it
// answers like a device with the given settings.

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "client/Client.h"

namespace client {

struct ScriptedReply {
  std::chrono::milliseconds delay{0};
  protocol::Bytes bytes;
};

using DeviceScript = std::function<std::vector<ScriptedReply>(const protocol::Bytes& datagram)>;

// The replies a well-behaved device with these settings gives.
DeviceScript StandardDevice(protocol::Settings settings);

class LoopbackDevice {
 public:
  explicit LoopbackDevice(DeviceScript script);
  ~LoopbackDevice();
  LoopbackDevice(const LoopbackDevice&) = delete;
  LoopbackDevice& operator=(const LoopbackDevice&) = delete;

  bool Ready() const { return fd_ >= 0; }
  Peer Address() const;  // 127.0.0.1 and the port it got
  // Every datagram received so far.
  std::vector<protocol::Bytes> Received() const;

 private:
  void Serve();

  DeviceScript script_;
  int fd_ = -1;
  int stop_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<protocol::Bytes> received_;
  std::thread thread_;
};

}  // namespace client
