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

namespace protocol_test {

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

}  // namespace protocol_test
