// SPDX-License-Identifier: MIT
#pragma once
// One device on a serial line: a pty pair the simulator creates (the tool
// opens its slave side) or a tty given by path. The same frames as on UDP;
// the byte stream is cut into frames at CR LF.

#include <string>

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

  // Creates a pty pair in raw mode; `slavePath` is the side to hand the tool.
  bool OpenPty(std::string* slavePath, std::string* error);
  // Opens an existing tty (for example a pty slave or a serial adapter) raw.
  bool OpenTty(const std::string& path, std::string* error);

  int Fd() const { return fd_; }

  // Reads what is waiting and answers every completed frame. False when the
  // line has gone (the other side of a given tty closed for good).
  bool OnReadable();

 private:
  void Write(const Bytes& bytes);

  Simulator& simulator_;
  Scheduler& scheduler_;
  FrameLog& log_;
  FrameAssembler assembler_;
  int fd_ = -1;
  // A pty's own slave, held open so that the tool closing and reopening its
  // side does not hang up the master (which would then read EIO forever).
  int heldSlave_ = -1;
};

}  // namespace device
