// SPDX-License-Identifier: MIT
#pragma once
// One device on a serial line: a pty pair the simulator creates (the tool
// opens its slave side) or a tty given by path. The same frames as on UDP;
// the byte stream is cut into frames at CR LF.

#include <string>

#include "posix/Result.h"
#include "posix/SerialLine.h"
#include "tools/device/FrameLog.h"
#include "tools/device/Scheduler.h"
#include "tools/device/Simulator.h"

namespace device {

class LineFrontEnd {
 public:
  LineFrontEnd(Simulator& simulator, Scheduler& scheduler, FrameLog& log);
  ~LineFrontEnd();
  LineFrontEnd(const LineFrontEnd&) = delete;
  LineFrontEnd& operator=(const LineFrontEnd&) = delete;

  // Creates a pty pair in raw mode; gives the slave's path, the side to hand the tool.
  posix::Result<std::string> OpenPty();
  // Opens an existing serial line (for example a pty slave or a serial
  // adapter) as every line of the house is opened (posix/SerialLine.h): raw,
  // 8 data bits, no parity, 1 stop bit at `baud`, held for this program alone.
  posix::Status OpenTty(const std::string& path, unsigned baud);

  int Fd() const { return line_.IsOpen() ? line_.Fd() : fd_; }

  // Reads what is waiting and answers every completed frame. False when the
  // line has gone (the other side of a given tty closed for good).
  bool OnReadable();

 private:
  void Write(const protocol::Bytes& bytes);

  Simulator& simulator_;
  Scheduler& scheduler_;
  FrameLog& log_;
  FrameAssembler assembler_;
  posix::SerialLine line_;  // a given line
  int fd_ = -1;             // or the master of a pty pair of its own
  // A pty's own slave, held open so that the tool closing and reopening its
  // side does not hang up the master (which would then read EIO forever).
  int heldSlave_ = -1;
};

}  // namespace device
