// SPDX-License-Identifier: MIT
#pragma once
// Command and reply frames of the device protocol.
//
// Every message is: '$', a one-byte code, a payload whose size the code fixes,
// '*', two upper-case hex digits of the XOR of code and payload, CR LF.
// There is no length field; a receiver finds the end of a frame by its CR LF.

#include <cstdint>
#include <vector>

// Codes the tool sends.
constexpr std::uint8_t CMD_SET_IP_MODE = 0x00;           // 1 byte: 0x01 DHCP, 0x00 static
constexpr std::uint8_t CMD_SET_IP = 0x01;                // 4 bytes: IPv4 address
constexpr std::uint8_t CMD_SET_MASK = 0x02;              // 4 bytes: subnet mask
constexpr std::uint8_t CMD_SET_GATEWAY = 0x03;           // 4 bytes: gateway address
constexpr std::uint8_t CMD_SET_RESTART_REQUIRED = 0x04;  // only ever seen as an acknowledgement
constexpr std::uint8_t CMD_QUERY_IP_MODE = 0x10;
constexpr std::uint8_t CMD_QUERY_IP = 0x11;
constexpr std::uint8_t CMD_QUERY_MASK = 0x12;
constexpr std::uint8_t CMD_QUERY_GATEWAY = 0x13;
constexpr std::uint8_t CMD_QUERY_MAC = 0x14;
constexpr std::uint8_t CMD_QUERY_FINAL = 0x16;
constexpr std::uint8_t CMD_SEARCH = 0x1B;
constexpr std::uint8_t CMD_FACTORY_RESET = 0x55;  // 23 filler bytes 0x02..0x18

// The address mode, as CMD_SET_IP_MODE sends it and CMD_QUERY_IP_MODE answers it.
constexpr std::uint8_t IP_MODE_STATIC = 0x00;
constexpr std::uint8_t IP_MODE_DHCP = 0x01;

// Frame bytes around the payload.
constexpr std::uint8_t FRAME_START = 0x24;  // '$'
constexpr std::uint8_t FRAME_END_OF_DATA = 0x2A;  // '*'
constexpr std::uint8_t FRAME_CR = 0x0D;
constexpr std::uint8_t FRAME_LF = 0x0A;
constexpr int FRAME_OVERHEAD = 7;  // '$', code, '*', two digits, CR LF

// The factory-reset payload is filler: each byte equals its offset in the frame.
constexpr int FACTORY_RESET_PAYLOAD_LENGTH = 23;
std::vector<std::uint8_t> FactoryResetPayload();

// The XOR of the code and every payload byte.
std::uint8_t FrameChecksum(std::uint8_t code, const std::uint8_t* payload, int payloadLength);

// The payloadLength + 7 bytes of a frame with this code and payload.
std::vector<std::uint8_t> BuildCommandFrame(std::uint8_t code, const std::uint8_t* payload = nullptr,
                                            int payloadLength = 0);
