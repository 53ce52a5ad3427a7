// SPDX-License-Identifier: MIT
#pragma once
// One device on a serial line, for the client: the line opened as
// posix/SerialLine.h opens every line (checked, held exclusively, raw at
// 8 data bits, no parity, 1 stop bit and the chosen speed, its settings put
// back at close). The line carries the same frames as UDP; there is only one
// peer.

#include <string>

#include "client/Link.h"
#include "posix/Result.h"
#include "posix/SerialLine.h"

namespace client {

class SerialLink : public Link {
 public:
  SerialLink() = default;
  ~SerialLink() override = default;
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Opens the serial line at `devicePath`; refuses anything that is not one,
  // a line another program holds, and a speed no line takes, saying
  // "PATH: why".
  posix::Status Open(const std::string& devicePath, unsigned baudRate);

  int Fd() const override { return line_.Fd(); }
  bool Send(const Peer& to, const protocol::Bytes& frame) override;
  void Drain(const std::function<void(const Peer&, const std::uint8_t*, std::size_t)>& take) override;
  std::string Name(const Peer& peer) const override;
  // Whether the line hung up, asked of the line itself: a wait on it may see
  // the hang-up before any read or write has.
  bool Lost() const override;

 private:
  // Notes whether the line hung up: reads then give nothing (not an error)
  // and every other operation fails with EIO.
  void CheckHungUp() const;

  posix::SerialLine line_;
  std::string path_;
  mutable bool lost_ = false;  // once hung up, for good
};

}  // namespace client
