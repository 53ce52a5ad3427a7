// SPDX-License-Identifier: MIT
#pragma once
// Command and reply frames of the device protocol.
//
// Every message is: '$', a one-byte code, a payload whose size the code fixes,
// '*', two upper-case hex digits of the XOR of code and payload, CR LF.
// There is no length field; a receiver finds the end of a frame by its CR LF.

#include <cstdint>
#include <vector>

#include "protocol/Codes.h"

namespace protocol {

// The UDP port on which devices take commands and answer searches.
constexpr std::uint16_t DEVICE_UDP_PORT = 23;

// Frame bytes around the payload.
constexpr std::uint8_t FRAME_START = 0x24;  // '$'
constexpr std::uint8_t FRAME_END_OF_DATA = 0x2A;  // '*'
constexpr std::uint8_t FRAME_CR = 0x0D;
constexpr std::uint8_t FRAME_LF = 0x0A;
constexpr int FRAME_OVERHEAD = 7;  // '$', code, '*', two digits, CR LF

// The factory-reset payload: FACTORY_RESET_PAYLOAD_LENGTH bytes of filler.
std::vector<std::uint8_t> FactoryResetPayload();

// The XOR of the code and every payload byte.
std::uint8_t FrameChecksum(std::uint8_t code, const std::uint8_t* payload, int payloadLength);

// The payloadLength + 7 bytes of a frame with this code and payload.
std::vector<std::uint8_t> BuildCommandFrame(std::uint8_t code, const std::uint8_t* payload = nullptr,
                                            int payloadLength = 0);

}  // namespace protocol
