// SPDX-License-Identifier: MIT
#pragma once
// A stand-in device on 127.0.0.1: a UDP socket on its own thread that logs
// every frame it receives and answers each command code with the datagrams
// its script gives (none for a code the script leaves out). It answers the
// sender of the command, as a device does.

#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dialog_test {

class ScriptedPeer {
 public:
  // Reply datagrams per command code, each written as hex bytes.
  using Script = std::map<std::uint8_t, std::vector<std::string>>;

  explicit ScriptedPeer(Script script);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  unsigned int Port() const { return port_; }
  // Sends one datagram, written as hex bytes, from the peer's socket.
  void SendTo(const sockaddr_in& to, const std::string& hex) const;
  // The frames received so far, as hex.
  std::vector<std::string> Received() const;

 private:
  void Serve();

  Script script_;
  int socket_ = -1;
  unsigned int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
  std::thread thread_;
};

// A device at 198.18.0.20 (DHCP on, mask 255.255.255.0, gateway 198.18.0.1,
// MAC 02 00 5E 00 00 14) that answers every query of the settings chain.
inline const ScriptedPeer::Script QUERY_CHAIN_DEVICE{
    {0x10, {"24 10 01 2A 31 31 0D 0A"}},
    {0x11, {"24 11 C6 12 00 14 2A 44 31 0D 0A"}},
    {0x12, {"24 12 FF FF FF 00 2A 45 44 0D 0A"}},
    {0x13, {"24 13 C6 12 00 01 2A 43 36 0D 0A"}},
    {0x14, {"24 14 02 00 5E 00 00 14 2A 35 43 0D 0A"}},
    {0x16, {"24 16 2A 31 36 0D 0A"}},
};

}  // namespace dialog_test
