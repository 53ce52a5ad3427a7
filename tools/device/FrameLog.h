// SPDX-License-Identifier: MIT
#pragma once
// The frame log: one line per frame received or sent, written and flushed at
// once so that another process (a test, a technician with tail -f) sees it.
//
//   2025-01-31T12:00:00.123456Z rx 198.18.0.1:40001 > 255.255.255.255:23 | 24 1B 2A 31 42 0D 0A
//   2025-01-31T12:00:00.123512Z tx 198.18.0.10:23 > 198.18.0.1:40001 | 24 1B C6 12 00 0A 2A ...
//
// "rx" lines are what reached the simulator; "tx" lines are each datagram or
// write it sends, after any injected fault, written just before it leaves (so
// a reader that has received an answer finds its line already there). On a
// serial line both ends are "line". A device's restart is a line of its own:
//
//   2025-01-31T12:00:01.000000Z restart 198.18.0.10 > 198.18.1.10 mask 255.255.255.0 gateway 198.18.1.1

#include <cstdio>
#include <string>

#include "posix/Result.h"
#include "tools/device/DeviceModel.h"
#include "tools/device/FrameCodec.h"

namespace device {

class FrameLog {
 public:
  FrameLog() = default;  // logs nothing
  ~FrameLog();
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;

  // "-" is standard output; anything else a file that is appended to.
  posix::Status Open(const std::string& target);

  void Received(const std::string& from, const std::string& to, const protocol::Bytes& bytes);
  void Sent(const std::string& from, const std::string& to, const protocol::Bytes& bytes);
  void Restarted(protocol::Ipv4 before, const LiveSettings& after);

 private:
  void Write(const char* direction, const std::string& from, const std::string& to, const protocol::Bytes& bytes);

  std::FILE* out_ = nullptr;
  bool ownsFile_ = false;
};

std::string HexBytes(const protocol::Bytes& bytes);  // "24 1B 2A" (upper case, single spaces)

}  // namespace device
