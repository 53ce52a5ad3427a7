// SPDX-License-Identifier: MIT
#include "wireshark/tests/Capture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <vector>

#include "protocol/Frame.h"

namespace wiresharktest {
namespace {

// The end of what a test sent is marked by a mode query to the first device
// from the marker port. The simulator answers each address's datagrams in the
// order they came, so once tcpdump prints the answer it has every packet
// before it, also the answer to a last command that chronelctl did not wait
// for. The marker's own frames are left out of what the dissector reads back.
constexpr const char* MARKER_ADDRESS = "198.18.0.10";
constexpr int DEVICE_PORT = 23;
constexpr int MARKER_PORT = 9;

bool SendMarker() {
  return SendDatagram(MARKER_PORT, MARKER_ADDRESS, DEVICE_PORT, protocol::BuildCommandFrame(protocol::CMD_QUERY_IP_MODE));
}

// Runs argv with standard error dropped (tshark warns about running as root there).
lab::CommandResult RunQuietly(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"sh", "-c", "exec \"$@\" 2>/dev/null", "sh"});
  return lab::RunCommand(argv);
}

}  // namespace

bool SendDatagram(int fromPort, const std::string& toAddress, int toPort, const std::vector<std::uint8_t>& bytes) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_port = htons(static_cast<std::uint16_t>(fromPort));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(toPort));
  inet_pton(AF_INET, toAddress.c_str(), &to.sin_addr);
  const bool sent = bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0 &&
                    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
                        static_cast<ssize_t>(bytes.size());
  close(fd);
  return sent;
}

bool Capture::Start(const std::string& path, std::string* error) {
  path_ = path;
  const std::string filter = "udp port " + std::to_string(DEVICE_PORT);
  // --print beside -w: each packet is also printed, which Stop() waits for;
  // immediate mode hands every packet over at once instead of in blocks.
  if (!tcpdump_.Start({"sh", "-c", "exec tcpdump -i lab0 -n -l -U --immediate-mode --print -Z root -w \"$1\" \"$2\" 2>&1",
                       "sh", path, filter},
                      error)) {
    return false;
  }
  for (std::string line; tcpdump_.ReadLine(&line, std::chrono::seconds(10));) {
    if (line.find("listening on") != std::string::npos) return true;
  }
  *error = "tcpdump did not start listening";
  return false;
}

bool Capture::Stop(std::string* error) {
  if (!SendMarker()) {
    *error = "cannot send the end marker";
    return false;
  }
  // tcpdump prints the answer as "ADDRESS.23 > HOST.9: UDP, ...".
  const std::string answerFrom = std::string(MARKER_ADDRESS) + "." + std::to_string(DEVICE_PORT) + " > ";
  const std::string answerTo = "." + std::to_string(MARKER_PORT) + ":";
  for (std::string line; tcpdump_.ReadLine(&line, std::chrono::seconds(10));) {
    if (line.find(answerFrom) != std::string::npos && line.find(answerTo) != std::string::npos) {
      tcpdump_.Stop();
      return true;
    }
  }
  *error = "tcpdump never saw the answer to the end marker";
  tcpdump_.Stop();
  return false;
}

bool RemoveFrames(const std::string& capturePath, const std::vector<int>& frames, std::string* error) {
  const std::string kept = capturePath + ".kept";
  std::vector<std::string> argv{"editcap", capturePath, kept};
  for (const int frame : frames) argv.push_back(std::to_string(frame));
  const lab::CommandResult result = lab::RunCommand(argv);
  if (result.exitCode != 0) {
    *error = "editcap failed: " + result.output;
    return false;
  }
  std::error_code failed;
  std::filesystem::rename(kept, capturePath, failed);
  if (failed) *error = "cannot replace " + capturePath + ": " + failed.message();
  return !failed;
}

std::string DissectedFields(const std::string& capturePath, const std::string& filter,
                            const std::vector<std::string>& fields, const std::vector<std::string>& options) {
  const std::string withoutMarker = "(" + filter + ") && !(udp.port == " + std::to_string(MARKER_PORT) + ")";
  std::vector<std::string> argv{"tshark", "-r", capturePath, "-2", "-X", std::string("lua_script:") + DISSECTOR_PATH,
                                "-Y", withoutMarker, "-T", "fields", "-E", "separator=/s"};
  argv.insert(argv.begin() + 1, options.begin(), options.end());
  for (const std::string& field : fields) argv.insert(argv.end(), {"-e", field});
  const lab::CommandResult result = RunQuietly(argv);
  if (result.exitCode != 0) return "tshark failed (" + std::to_string(result.exitCode) + "): " + result.output;
  return result.output;
}

std::string Normalised(const std::string& lines, bool sort) {
  std::vector<std::string> all;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string folded;
    for (std::string word; words >> word;) folded += (folded.empty() ? "" : " ") + word;
    all.push_back(folded);
  }
  if (sort) std::sort(all.begin(), all.end());
  std::string text;
  for (const std::string& line : all) text += line + "\n";
  return text;
}

}  // namespace wiresharktest
