// SPDX-License-Identifier: MIT
// chronel-fuzz-seeds ROOT: writes each fuzz target's starting corpus into
// the source tree at ROOT (dialog/fuzz/corpus/..., net/fuzz/corpus/...,
// tools/device/fuzz/corpus/...).
// The seeds are real frames built with the protocol's own frame builder, in
// the input layouts the fuzz targets read (see each target's header). Run it
// after changing a layout or the frames; the files are kept in the tree.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "protocol/Frame.h"
#include "protocol/FrameReader.h"

namespace {

using protocol::Bytes;
namespace fs = std::filesystem;

// Calling it with the code alone gives the empty-payload frame, which is the form of a query. The
// builder adds the start byte, checksum and line end, so a seed that needs a damaged frame has to
// alter the result afterwards.
Bytes Frame(std::uint8_t code, Bytes payload = {}) {
  return protocol::BuildCommandFrame(code, payload.data(), static_cast<int>(payload.size()));
}

// The left side is taken by value and extended, so a chain of pluses lays its pieces down in
// reading order and leaves the named operands as they were.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Binary mode keeps the CR LF bytes of a frame as they are on platforms that translate line ends.
// Truncation lets a rerun replace a seed of the same name, while a file whose name is no longer
// produced stays in the folder.
void Write(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  fs::create_directories(folder);
  std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Write(const fs::path& folder, const std::string& name, const std::string& text) {
  Write(folder, name, Bytes(text.begin(), text.end()));
}

// --- the reply path: a setup byte, then steps -------------------------------

constexpr std::uint8_t MODE_SERIAL = 1, MODE_UDP = 2, ANSWER_YES = 4, NESTED = 8, BYTE_BY_BYTE = 16;
// Step codes have the top bit set, whereas a Received block opens with the high byte of its
// length, which stays below 0x80 up to 32767 bytes; the first byte of a step can thus tell the two
// apart. In the seeds below, the IP, mask and gateway steps carry four bytes, SUBMIT_IP_MODE and
// SET_MODE one, and the others none.
constexpr std::uint8_t QUERY = 0x80, SUBMIT_IP = 0x81, SUBMIT_MASK = 0x82, SUBMIT_GATEWAY = 0x83,
                       SUBMIT_IP_MODE = 0x84, FACTORY_RESET = 0x85, EMPTY_RING = 0x86, SET_MODE = 0x87;

// The length goes first, high byte first, in two bytes: 608 bytes are announced as 02 60. A block
// must stay under 65536 bytes, as higher bits of the size are cut off.
Bytes Received(const Bytes& bytes) {
  return Bytes{static_cast<std::uint8_t>(bytes.size() >> 8), static_cast<std::uint8_t>(bytes.size())} + bytes;
}

// Replies a device gives, and the commands the tool sends (a device's echo).
std::vector<std::pair<std::string, Bytes>> KnownFrames() {
  const Bytes address = {198, 18, 0, 10};
  // The name prefix matters: WriteDeviceSeeds picks the frames whose names begin with "command-",
  // while the reply path gets the whole list. The number in most names is the frame's code in hex.
  std::vector<std::pair<std::string, Bytes>> frames = {
      {"reply-10-static", Frame(protocol::CMD_QUERY_IP_MODE, {0})},
      {"reply-10-dhcp", Frame(protocol::CMD_QUERY_IP_MODE, {1})},
      {"reply-10-unknown-mode", Frame(protocol::CMD_QUERY_IP_MODE, {2})},
      {"reply-11-ip", Frame(protocol::CMD_QUERY_IP, address)},
      {"reply-11-ip-holding-crlf", Frame(protocol::CMD_QUERY_IP, {13, 10, 0, 1})},
      {"reply-12-mask", Frame(protocol::CMD_QUERY_MASK, {255, 255, 255, 0})},
      {"reply-13-gateway", Frame(protocol::CMD_QUERY_GATEWAY, {198, 18, 0, 1})},
      {"reply-14-mac", Frame(protocol::CMD_QUERY_MAC, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})},
      {"reply-16-final", Frame(protocol::CMD_QUERY_FINAL)},
      {"reply-1b-search", Frame(protocol::CMD_SEARCH, address)},
      {"reply-short-2-bytes", Bytes{protocol::FRAME_START, 0x11, protocol::FRAME_CR, protocol::FRAME_LF}},
      {"command-00-dhcp", Frame(protocol::CMD_SET_IP_MODE, {1})},
      {"command-01-ip", Frame(protocol::CMD_SET_IP, address)},
      {"command-02-mask", Frame(protocol::CMD_SET_MASK, {255, 255, 255, 0})},
      {"command-03-gateway", Frame(protocol::CMD_SET_GATEWAY, {198, 18, 0, 1})},
      {"command-55-factory-reset", Frame(protocol::CMD_FACTORY_RESET, protocol::FactoryResetPayload())},
  };
  using Codes = std::initializer_list<std::uint8_t>;
  // Seven codes with three statuses give 21 frames, such as ack-0a-status-2. The explicit list
  // type keeps the loop variables bytes, where bare braces around plain numbers would make a list
  // of int.
  for (std::uint8_t code : Codes{0x00, 0x01, 0x02, 0x03, 0x04, 0x0A, 0x55}) {
    for (std::uint8_t status : Codes{0, 1, 2}) {
      char name[32];
      std::snprintf(name, sizeof name, "ack-%02x-status-%u", code, status);
      frames.emplace_back(name, Frame(code, {status}));
    }
  }
  // These queries have no payload, and their "command-" names bring them into the device seeds
  // too. The one for CMD_QUERY_FINAL has the same bytes as reply-16-final.
  for (std::uint8_t code : Codes{protocol::CMD_QUERY_IP_MODE, protocol::CMD_QUERY_IP, protocol::CMD_QUERY_MASK, protocol::CMD_QUERY_GATEWAY, protocol::CMD_QUERY_MAC,
                            protocol::CMD_QUERY_FINAL, protocol::CMD_SEARCH}) {
    char name[32];
    std::snprintf(name, sizeof name, "command-%02x-query", code);
    frames.emplace_back(name, Frame(code));
  }
  return frames;
}

void WriteReplyPathSeeds(const fs::path& folder) {
  for (const auto& [name, frame] : KnownFrames()) Write(folder, name, Bytes{MODE_UDP} + Received(frame));

  const Bytes chain = Frame(protocol::CMD_QUERY_IP_MODE, {0}) + Frame(protocol::CMD_QUERY_IP, {198, 18, 0, 11}) +
                      Frame(protocol::CMD_QUERY_MASK, {255, 255, 255, 0}) + Frame(protocol::CMD_QUERY_GATEWAY, {198, 18, 0, 1}) +
                      Frame(protocol::CMD_QUERY_MAC, {2, 0, 198, 18, 0, 11}) + Frame(protocol::CMD_QUERY_FINAL);
  Bytes udpChain{MODE_UDP, QUERY};
  for (std::size_t at = 0; at < chain.size();) {  // one reply per datagram
    // A frame ends at the first CR LF that makes it at least 7 bytes long, the size of a frame
    // without payload. The replies of 8, 11, 11, 11, 13 and 7 bytes are thus cut at 8, 19, 30, 41,
    // 54 and 61. There is no bound on the search, so the chain must end in a complete frame.
    std::size_t end = at + 1;
    while (!(chain[end - 1] == protocol::FRAME_LF && chain[end - 2] == protocol::FRAME_CR && end - at >= 7)) ++end;
    udpChain = udpChain + Received(Bytes(chain.begin() + static_cast<long>(at), chain.begin() + static_cast<long>(end)));
    at = end;
  }
  Write(folder, "query-chain-udp", udpChain);
  // The same 61 bytes go in as one block here, since a serial line has no datagram borders.
  Write(folder, "query-chain-serial", Bytes{MODE_SERIAL | BYTE_BY_BYTE, QUERY} + Received(chain));

  const Bytes mac = Frame(protocol::CMD_QUERY_MAC, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
  // The MAC frame has 13 bytes, so the cut falls after 6, inside the payload: neither datagram
  // holds a whole frame.
  const auto half = static_cast<long>(mac.size() / 2);
  Write(folder, "split-frame", Bytes{MODE_UDP} + Received(Bytes(mac.begin(), mac.begin() + half)) +
                                   Received(Bytes(mac.begin() + half, mac.end())));
  Write(folder, "two-frames-one-datagram",
        Bytes{MODE_UDP} + Received(Frame(protocol::CMD_SEARCH, {198, 18, 0, 10}) + Frame(protocol::CMD_SEARCH, {198, 18, 0, 11})));
  // The start byte and 399 fillers make 400 bytes without an end; the valid frame follows in a
  // datagram of its own. The next seed has the same total, 1 + 397 + 2, but does end in CR LF.
  Write(folder, "run-of-400-then-frame",
        Bytes{MODE_UDP} + Received(Bytes{protocol::FRAME_START} + Bytes(399, 0x41)) + Received(Frame(protocol::CMD_SET_IP, {0})));
  Write(folder, "run-of-400-cr-lf-at-end",
        Bytes{MODE_UDP} + Received(Bytes{protocol::FRAME_START} + Bytes(397, 0x42) + Bytes{protocol::FRAME_CR, protocol::FRAME_LF}));
  // The first datagram is 600 zeros plus an 8-byte frame, 608 in all. The two frames carry
  // different statuses, 0 and 1, so it can be told which one was read.
  Write(folder, "datagram-over-512-dropped",
        Bytes{MODE_UDP} + Received(Bytes(600, 0) + Frame(protocol::CMD_SET_IP, {0})) + Received(Frame(protocol::CMD_SET_IP, {1})));
  Write(folder, "garbage-before-frame", Bytes{MODE_SERIAL | BYTE_BY_BYTE} + Received(Bytes{0x00, 0x2A, 0x0D, 0x0A} + Frame(protocol::CMD_SEARCH, {10, 0, 0, 1})));
  Write(folder, "reply-arrives-while-box-open",
        Bytes{MODE_UDP | NESTED} + Received(Frame(protocol::CMD_SET_IP, {0})) + Received(Frame(protocol::CMD_SEARCH, {198, 18, 0, 12})) +
            Received(Frame(protocol::CMD_SET_MASK, {1})));
  Write(folder, "buttons-udp",
        Bytes{MODE_UDP | ANSWER_YES, SUBMIT_IP, 198, 18, 0, 20, SUBMIT_MASK, 255, 255, 255, 0, SUBMIT_MASK, 255, 255,
              255, 253, SUBMIT_GATEWAY, 198, 18, 0, 1, SUBMIT_IP_MODE, 3, FACTORY_RESET, EMPTY_RING});
  Write(folder, "buttons-across-modes",
        Bytes{0, QUERY, SET_MODE, MODE_SERIAL, QUERY, SET_MODE, MODE_UDP, SUBMIT_IP_MODE, 1, SET_MODE, 0, FACTORY_RESET});
}

// --- the serial-target parser: the text itself -------------------------------

void WriteSerialTargetSeeds(const fs::path& folder) {
  const char* texts[] = {"COM1", "COM255", "com3:9600", "  COM2  ", "COM256", "COM0", "/dev/ttyUSB0",
                         "/dev/ttyUSB0:9600", "/dev/ttyS0:4000000", "/dev/pts/3", "/dev/ttyACM0:57600",
                         "/dev/serial/by-id/usb-FTDI_A1-if00:115200", "/dev/../etc/passwd", "192.168.0.100"};
  for (const std::string text : texts) {
    std::string name = "target-";  // the text, with what a file name should not hold as '_'
    // The cast is needed because isalnum is undefined for negative char values. Texts that differ
    // only in punctuation would get the same name and overwrite each other, so a new text must
    // differ in its letters, digits or length.
    for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    Write(folder, name, text);
  }
}

// --- the simulator: argument lines, a zero byte, the received bytes ----------

void WriteDeviceSeeds(const fs::path& folder) {
  Bytes everyCommand;
  for (const auto& [name, frame] : KnownFrames()) {
    // Each command becomes a seed of its own and also joins everyCommand, which the fault and
    // option seeds below replay in list order: settings first, then the factory reset, then the
    // queries. The leading zero byte stands for empty argument text.
    if (name.rfind("command-", 0) == 0) {
      Write(folder, name, Bytes{0} + frame);
      everyCommand = everyCommand + frame;
    }
  }
  Bytes badChecksum = Frame(protocol::CMD_QUERY_IP);
  // The third byte from the end is the second checksum digit. For this query the digits 11 become
  // 10, and the rest of the frame stays valid.
  badChecksum[badChecksum.size() - 3] ^= 1;
  Bytes lowerCase = Frame(protocol::CMD_SET_IP, {10, 0, 0, 0xAB});
  // Only the two checksum digits are visited, not the payload. The checksum here is A0, so 'A'
  // becomes 'a' and '0', being below 'A', is left alone.
  for (std::size_t i = lowerCase.size() - 4; i < lowerCase.size() - 2; ++i) {
    if (lowerCase[i] >= 'A') lowerCase[i] = static_cast<std::uint8_t>(lowerCase[i] + 32);
  }
  Write(folder, "bad-checksum", Bytes{0} + badChecksum);
  Write(folder, "lower-case-digits", Bytes{0} + lowerCase);
  Write(folder, "address-holding-crlf", Bytes{0} + Frame(protocol::CMD_SET_IP, {13, 10, 13, 10}));
  // These frames are well formed with matching checksums; only their values are odd: a zero
  // address, a multicast address, a mask with a gap, mode 2, and a reset payload of the right
  // length (23) but all zeros.
  Write(folder, "settings-refused", Bytes{0} + Frame(protocol::CMD_SET_IP, {0, 0, 0, 0}) + Frame(protocol::CMD_SET_IP, {224, 0, 0, 1}) +
                                        Frame(protocol::CMD_SET_MASK, {255, 0, 255, 0}) + Frame(protocol::CMD_SET_IP_MODE, {2}) +
                                        Frame(protocol::CMD_FACTORY_RESET, Bytes(23, 0)));

  const char* faults[] = {"none", "delay=800", "checksum", "split", "double", "oversize", "oversize=1000",
                          "fail", "status=7", "split,cmd=0x10", "delay=5,dev=198.18.0.10,cmd=17",
                          "double\noversize=513\nsplit"};
  int index = 0;
  for (const char* rule : faults) {
    // The range stops before the string's own terminator, so the zero byte that parts text from
    // commands is added once, by hand. Files are numbered by position, so a rule inserted in the
    // middle renames the seeds after it.
    Write(folder, "fault-" + std::to_string(index++), Bytes(rule, rule + std::string(rule).size()) + Bytes{0} + everyCommand);
  }
  // Each line is one argument, so an option and its value stand on separate lines and no quoting
  // is needed.
  const char* commandLines[] = {
      "--devices\n198.18.0.10-198.18.0.12\n--fault\ndouble\n--port\n0",
      "--device\nip=198.18.0.10,mode=dhcp,mac=00:1A:2B:3C:4D:5E,mask=255.255.0.0,gw=198.18.0.1\n--pty\n--log\n-",
      "--serial\n/dev/pts/4\n--fault\nfail,cmd=0x01\n--fault\nsplit",
      "--bind\n127.0.0.1\n--devices\n198.18.0.10",
  };
  index = 0;
  for (const char* line : commandLines) {
    Write(folder, "options-" + std::to_string(index++), Bytes(line, line + std::string(line).size()) + Bytes{0} + everyCommand);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count ends with status 2 before any file is written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SOURCE_ROOT\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  WriteReplyPathSeeds(root / "dialog/fuzz/corpus/reply_path");
  WriteSerialTargetSeeds(root / "net/fuzz/corpus/serial_target");
  WriteDeviceSeeds(root / "tools/device/fuzz/corpus/device");
  return 0;
}
