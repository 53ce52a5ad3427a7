// SPDX-License-Identifier: MIT
#include "wireshark/tests/CaptureFile.h"

#include <arpa/inet.h>

#include <fstream>
#include <optional>

namespace wiresharktest {
namespace {

// Builds a pcap file in memory order: a file header, then for each datagram a record header and a
// synthesised Ethernet frame. WriteCapture parses both endpoints, has Packet wrap the payload in
// headers, and stamps the record. Two byte orders meet here: pcap's own fields go out in this
// machine's order through Write, while packet fields are big-endian through Put16 and PutRaw32.
constexpr std::uint32_t PCAP_MAGIC = 0xA1B2C3D4u;  // microsecond timestamps, this machine's byte order
constexpr std::uint32_t LINKTYPE_ETHERNET = 1;
constexpr std::uint32_t SNAPLEN = 65535;
constexpr std::size_t IPV4_HEADER = 20, UDP_HEADER = 8;

struct Endpoint {
  // Stays as inet_pton stores it, so PutRaw32 copies its bytes unswapped; the port is a plain
  // number that Put16 splits high byte first.
  std::uint32_t address = 0;  // network byte order
  std::uint16_t port = 0;
};

std::optional<Endpoint> ParseEndpoint(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  Endpoint e;
  if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &e.address) != 1) return std::nullopt;
  const unsigned long port = std::stoul(text.substr(colon + 1));
  if (port > 65535) return std::nullopt;
  e.port = static_cast<std::uint16_t>(port);
  return e;
}

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void PutRaw32(std::vector<std::uint8_t>& out, std::uint32_t networkOrder) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&networkOrder);
  out.insert(out.end(), bytes, bytes + 4);
}

// Ethernet (two locally administered MACs), IPv4 (header checksum filled),
// UDP (checksum 0: none), then the bytes.
std::vector<std::uint8_t> Packet(const Endpoint& from, const Endpoint& to, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> p = {0x02, 0, 0, 0, 0, 2, 0x02, 0, 0, 0, 0, 1, 0x08, 0x00};
  const std::size_t ipStart = p.size();
  p.insert(p.end(), {0x45, 0});
  Put16(p, static_cast<unsigned>(IPV4_HEADER + UDP_HEADER + bytes.size()));
  // Don't-fragment flag, TTL 64, protocol 17 (UDP); the last two bytes are the checksum, which
  // must be zero while the header is summed.
  p.insert(p.end(), {0, 0, 0x40, 0, 64, 17, 0, 0});
  PutRaw32(p, from.address);
  PutRaw32(p, to.address);
  std::uint32_t sum = 0;
  for (std::size_t i = ipStart; i < ipStart + IPV4_HEADER; i += 2) sum += (p[i] << 8) | p[i + 1];
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  p[ipStart + 10] = static_cast<std::uint8_t>(~sum >> 8);
  p[ipStart + 11] = static_cast<std::uint8_t>(~sum);
  Put16(p, from.port);
  Put16(p, to.port);
  Put16(p, static_cast<unsigned>(UDP_HEADER + bytes.size()));
  Put16(p, 0);
  p.insert(p.end(), bytes.begin(), bytes.end());
  return p;
}

// The width written is that of T, so callers spell out the type wherever a bare literal would be
// an int.
template <typename T>
void Write(std::ofstream& out, T value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

bool WriteCapture(const std::string& path, const std::vector<Datagram>& datagrams, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  Write(out, PCAP_MAGIC);
  Write(out, std::uint16_t{2});
  Write(out, std::uint16_t{4});
  Write(out, std::int32_t{0});
  Write(out, std::uint32_t{0});
  Write(out, SNAPLEN);
  Write(out, LINKTYPE_ETHERNET);
  std::uint32_t microseconds = 0;
  for (const Datagram& d : datagrams) {
    const auto from = ParseEndpoint(d.from), to = ParseEndpoint(d.to);
    if (!from || !to) {
      *error = "bad endpoint in " + d.from + " > " + d.to;
      return false;
    }
    const std::vector<std::uint8_t> packet = Packet(*from, *to, d.bytes);
    microseconds += 1000;
    // Seconds and the remainder are separate fields: datagram 1000 reaches 1,000,000 microseconds
    // and is stamped 1000000001 s, 0 us.
    Write(out, std::uint32_t{1'000'000'000u + microseconds / 1'000'000u});
    Write(out, microseconds % 1'000'000u);
    // Captured length, then original length; equal because no packet is cut short.
    Write(out, static_cast<std::uint32_t>(packet.size()));
    Write(out, static_cast<std::uint32_t>(packet.size()));
    out.write(reinterpret_cast<const char*>(packet.data()), static_cast<std::streamsize>(packet.size()));
  }
  // Closing flushes the buffer, so the check below also catches a late write error, as well as a
  // failed open.
  out.close();
  if (!out) *error = "cannot write " + path;
  return static_cast<bool>(out);
}

}  // namespace wiresharktest
