// SPDX-License-Identifier: MIT
#pragma once
// A pseudo-terminal pair for tests: the port under test opens the slave by
// its path, the test plays the far end through the master. The pair keeps a
// slave descriptor of its own, opened first, so the line stays up when the
// port closes and the test can look at the slave's input queue.

#include <chrono>
#include <string>

#include <sys/types.h>
#include <termios.h>

namespace posix::testing {

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  bool IsOpen() const { return master_ >= 0 && slave_ >= 0; }
  // The pair's own slave descriptor (non-blocking, raw), for a bare reader.
  int SlaveFd() const { return slave_; }

  // Sends bytes from the far end to the port, blocking while the line is full.
  void Send(const std::string& bytes) const { Send(bytes.data(), bytes.size()); }
  void Send(const void* bytes, std::size_t count) const;
  // What the port sent: reads until `count` bytes came or the time is up.
  std::string Receive(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // The number of bytes waiting, unread, at the port's side.
  int WaitingAtPort() const;

  // The line's settings as the port's side sees them, and changing them as
  // another program would.
  termios LineSettings() const;
  void SetLineSettings(const termios& settings);

  // Makes the far end a device that stopped reading: fills the line's
  // output until it takes no more. Gives the bytes it took.
  std::size_t FillPortOutput();

  // The far end goes away, as a pulled USB adapter does: the master closes,
  // which hangs up the line, and the pair lets go of its own slave
  // descriptor. Call it on the thread that sends, if any.
  void HangUp();
  // How many descriptors of this process are still open on the slave.
  int DescriptorsOnSlave() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  dev_t slaveDevice_ = 0;
};

}  // namespace posix::testing
