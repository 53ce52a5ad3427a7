// SPDX-License-Identifier: MIT
#pragma once
// The input layout of the reply-path fuzz target, read by ReplyPathFuzzer.cpp
// and written by ReplyPathSeeds.cpp:
//   byte 0   setup: bits 0-1 the connection mode (0 None, 1 Serial, 2 and 3 Udp);
//            bit 2 boxes are answered Yes (else No); bit 3 while a box is open the
//            next received chunk arrives inside it, as a real box's event loop
//            delivers it; bit 4 received bytes come one by one as on the serial
//            line instead of as datagrams.
//   then steps, one after another:
//     0x00-0x7F H, L   received bytes: ((H << 8) | L) of them follow (fewer at the end)
//     0x80-0xFF        an operator action, by the low three bits:
//                      0 Query; 1, 2, 3 Submit IP, mask, gateway, followed by the four
//                      fields the control shows; 4 Submit IP mode, followed by one byte
//                      (bit 0 DHCP checked, bit 1 Static checked); 5 Factory Reset;
//                      6 a WM_UDP_RECEIVED that finds the ring empty; 7 Connect or Close:
//                      the connection mode becomes the next byte's low two bits.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing::reply_path {

// The setup byte.
constexpr std::uint8_t MODE_BITS = 3;  // also the mode byte of a SET_MODE step
constexpr std::uint8_t MODE_NONE = 0, MODE_SERIAL = 1, MODE_UDP = 2;
constexpr std::uint8_t ANSWER_YES = 4;
constexpr std::uint8_t NESTED = 8;
constexpr std::uint8_t BYTE_BY_BYTE = 16;

// The steps: a tag below FIRST_ACTION starts received bytes, one from it on is
// an action, chosen by its ACTION_BITS.
constexpr std::uint8_t FIRST_ACTION = 0x80;
constexpr std::uint8_t ACTION_BITS = 7;
constexpr std::uint8_t QUERY = 0x80, SUBMIT_IP = 0x81, SUBMIT_MASK = 0x82, SUBMIT_GATEWAY = 0x83,
                       SUBMIT_IP_MODE = 0x84, FACTORY_RESET = 0x85, EMPTY_RING = 0x86, SET_MODE = 0x87;
// The value byte of a SUBMIT_IP_MODE step.
constexpr std::uint8_t DHCP_CHECKED = 1, STATIC_CHECKED = 2;
// The most bytes one received step can carry.
constexpr std::size_t MOST_RECEIVED = (std::size_t{FIRST_ACTION} << 8) - 1;

// A received step carrying `bytes` (at most MOST_RECEIVED of them).
inline std::vector<std::uint8_t> Received(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> step{static_cast<std::uint8_t>(bytes.size() >> 8), static_cast<std::uint8_t>(bytes.size())};
  step.insert(step.end(), bytes.begin(), bytes.end());
  return step;
}

}  // namespace fuzzing::reply_path
