// SPDX-License-Identifier: MIT
#pragma once
// Where the client's frames go and its replies come from: one UDP socket
// that talks to many devices, or one serial line with one device on it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "client/ReplyFrames.h"
#include "protocol/Settings.h"

namespace client {

// The other end of an exchange. On a serial line there is only one, {0, 0}.
struct Peer {
  protocol::Ipv4 address = 0;
  std::uint16_t port = 0;
  bool operator==(const Peer&) const = default;
};

// One number per peer, for tables keyed by peer.
inline std::uint64_t PeerKey(const Peer& peer) { return (std::uint64_t{peer.address} << 16) | peer.port; }

class Link {
 public:
  virtual ~Link() = default;

  // A descriptor that polls readable when Drain has something to give.
  virtual int Fd() const = 0;
  // False when the frame could not be handed to the system.
  virtual bool Send(const Peer& to, const protocol::Bytes& frame) = 0;
  // Reads everything waiting, calling `take` for each piece of bytes.
  virtual void Drain(const std::function<void(const Peer& from, const std::uint8_t* bytes, std::size_t length)>& take) = 0;
  // How the peer is named in traces and messages ("198.18.0.10:23", the line's path).
  virtual std::string Name(const Peer& peer) const = 0;
  // Whether the link went away for good (a serial line hung up: a USB
  // adapter pulled out, the far end of a pty closed); nothing more can be
  // sent or received over it.
  virtual bool Lost() const { return false; }
};

}  // namespace client
