// SPDX-License-Identifier: MIT
#include "protocol/fuzz/SeedKit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <system_error>

#include "protocol/Codes.h"

namespace fuzzing {

using protocol::Bytes;
namespace fs = std::filesystem;

// Provides what a seed writer needs to fill a folder with fuzzer inputs. SeedMain empties and
// recreates the folder, then calls the target's own `write`, which can take frames from
// KnownFrames or Frame, join them with operator+ and store each through Write. Failures end the
// program with a nonzero status, so a caller can tell that the seeds are incomplete.
Bytes Frame(std::uint8_t code, Bytes payload) {
  return protocol::BuildCommandFrame(code, payload.data(), static_cast<int>(payload.size()));
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::pair<std::string, Bytes>> KnownFrames() {
  const Bytes address = {198, 18, 0, 10};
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
  // Seven codes with three statuses each give 21 frames, named like "ack-0a-status-2".
  for (std::uint8_t code : Codes{0x00, 0x01, 0x02, 0x03, 0x04, 0x0A, 0x55}) {
    for (std::uint8_t status : Codes{0, 1, 2}) {
      char name[32];
      std::snprintf(name, sizeof name, "ack-%02x-status-%u", code, status);
      frames.emplace_back(name, Frame(code, {status}));
    }
  }
  // These carry no payload. The one for CMD_QUERY_FINAL has the same bytes as "reply-16-final",
  // under a second name.
  for (std::uint8_t code : Codes{protocol::CMD_QUERY_IP_MODE, protocol::CMD_QUERY_IP, protocol::CMD_QUERY_MASK,
                                 protocol::CMD_QUERY_GATEWAY, protocol::CMD_QUERY_MAC, protocol::CMD_QUERY_FINAL,
                                 protocol::CMD_SEARCH}) {
    char name[32];
    std::snprintf(name, sizeof name, "command-%02x-query", code);
    frames.emplace_back(name, Frame(code));
  }
  return frames;
}

void Write(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out errors that buffering would hide until the destructor, which cannot
  // report them. A file that did not open fails this test as well.
  if (!file.flush()) {
    std::fprintf(stderr, "cannot write seed %s\n", (folder / name).c_str());
    std::exit(1);
  }
}

void Write(const fs::path& folder, const std::string& name, const std::string& text) {
  // Stores the characters alone, with no terminating NUL or line end added.
  Write(folder, name, Bytes(text.begin(), text.end()));
}

int SeedMain(int argc, char** argv, void (*write)(const fs::path& folder)) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  std::error_code error;
  // Deletes everything under the given path, so it must be a folder kept for seeds alone. The
  // error is not looked at here; the next call sets it anew.
  fs::remove_all(folder, error);  // seeds a writer no longer writes go too
  // A false result alone is no failure: create_directories also returns false, with no error set,
  // when the folder already exists.
  if (!fs::create_directories(folder, error) && error) {
    std::fprintf(stderr, "%s: cannot create %s: %s\n", argv[0], folder.c_str(), error.message().c_str());
    return 1;
  }
  write(folder);
  return 0;
}

}  // namespace fuzzing
