// SPDX-License-Identifier: MIT
#include "ctl/TerminalText.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace ctl {
namespace {

void Escape(unsigned char byte, std::string& out) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  out += text;
}

// Unicode's format characters (category Cf) and its line and paragraph
// separators: invisible, yet they reorder, join or break the text around
// them. Unassigned code points inside these blocks are taken along.
constexpr std::pair<std::uint32_t, std::uint32_t> INVISIBLE_FORMATTING[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

bool Invisible(std::uint32_t code) {
  for (const auto& [first, last] : INVISIBLE_FORMATTING) {
    if (code >= first && code <= last) return true;
  }
  return false;
}

void EscapeCodePoint(std::uint32_t code, std::string& out) {
  char text[12];
  if (code <= 0xFFFF) {
    std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(code));
  } else {
    std::snprintf(text, sizeof text, "\\U%08X", static_cast<unsigned>(code));
  }
  out += text;
}

// The valid UTF-8 sequence at `at`: its length (2 to 4, or 0 when there is
// none) and the code point it holds.
struct Sequence {
  std::size_t length = 0;
  std::uint32_t code = 0;
};

Sequence SequenceAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, lowest = 0x10000;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (code < lowest || code > 0x10FFFF || surrogate) return {};
  if (code >= 0x80 && code <= 0x9F) return {};  // a C1 control, such as the one-byte CSI
  return {length, code};
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += text[at++];
    } else if (const Sequence sequence = byte >= 0x80 ? SequenceAt(text, at) : Sequence{}; sequence.length != 0) {
      if (Invisible(sequence.code)) {
        EscapeCodePoint(sequence.code, out);
      } else {
        out.append(text.substr(at, sequence.length));
      }
      at += sequence.length;
    } else {
      Escape(byte, out);
      ++at;
    }
  }
  return out;
}

}  // namespace ctl
