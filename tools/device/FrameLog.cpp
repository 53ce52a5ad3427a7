// SPDX-License-Identifier: MIT
#include "tools/device/FrameLog.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace device {
namespace {
// Writes timestamped text lines for frames and device restarts to standard output or to an
// appended file. Open picks the target; Received and Sent go through Write, which, like Restarted,
// does nothing while out_ is null and otherwise flushes after its line. The time is UTC and read
// once, so that the seconds and microseconds belong to the same instant.
std::string Timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  // Pads the microseconds to six digits, so 1234 becomes .001234 and timestamps of equal width
  // sort as text.
  std::snprintf(text + length, sizeof text - length, ".%.6ldZ", static_cast<long>(micros));
  return text;
}
}  // namespace

std::string HexBytes(const protocol::Bytes& bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    // The space goes before each byte but the first, so empty input gives an empty string and
    // nothing trails.
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

FrameLog::~FrameLog() {
  // stdout is borrowed, so closing depends on ownsFile_, which Open sets once fopen has succeeded.
  if (ownsFile_) std::fclose(out_);
}

posix::Status FrameLog::Open(const std::string& target) {
  if (target == "-") {
    out_ = stdout;
    return posix::Done{};
  }
  out_ = std::fopen(target.c_str(), "a");
  if (out_ == nullptr) return posix::Failed{"cannot open log file " + target + ": " + std::strerror(errno)};
  ownsFile_ = true;
  return posix::Done{};
}

void FrameLog::Received(const std::string& from, const std::string& to, const protocol::Bytes& bytes) {
  Write("rx", from, to, bytes);
}

void FrameLog::Sent(const std::string& from, const std::string& to, const protocol::Bytes& bytes) {
  Write("tx", from, to, bytes);
}

void FrameLog::Restarted(protocol::Ipv4 before, const LiveSettings& after) {
  if (out_ == nullptr) return;
  std::fprintf(out_, "%s restart %s > %s mask %s gateway %s\n", Timestamp().c_str(), protocol::FormatIpv4(before).c_str(),
               protocol::FormatIpv4(after.address).c_str(), protocol::FormatIpv4(after.mask).c_str(), protocol::FormatIpv4(after.gateway).c_str());
  std::fflush(out_);
}

void FrameLog::Write(const char* direction, const std::string& from, const std::string& to, const protocol::Bytes& bytes) {
  if (out_ == nullptr) return;
  std::fprintf(out_, "%s %s %s > %s | %s\n", Timestamp().c_str(), direction, from.c_str(), to.c_str(),
               HexBytes(bytes).c_str());
  std::fflush(out_);
}

}  // namespace device
