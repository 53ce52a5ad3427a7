// BuildCommDCBA's parser: "baud=9600 parity=N data=8 stop=1" and the
// optional flow-control keys, into a DCB.

#include <charconv>
#include <string>
#include <string_view>

#include "platform/comm/Comm.h"

namespace platform::comm {
namespace {

// Maps only A to Z and leaves other bytes alone, so the result does not depend on the locale.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

// The number must fill the whole text: "96oo" stops after 96 and is refused, as are signs, empty
// text and values beyond 32 bits. `value` may already be written when the result is false, so
// callers must check the result first.
bool ParseDecimal(std::string_view text, DWORD& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool ParseOnOff(const std::string& value, DWORD& flag) {
  if (value == "on") flag = 1;
  else if (value == "off") flag = 0;
  else return false;
  return true;
}

// Applies one key=value pair; gives false for an unknown key or a bad value.
bool Apply(const std::string& key, const std::string& value, DCB& dcb) {
  DWORD number = 0;
  if (key == "baud") {
    if (!ParseDecimal(value, number) || number == 0) return false;
    dcb.BaudRate = number;
  } else if (key == "parity") {
    // A letter's position is its parity constant: n is 0, o 1, e 2, m 3, s 4. So "e" stores
    // EVENPARITY and sets fParity, while "n" clears it. The length check refuses words such as
    // "even".
    static constexpr std::string_view letters = "noems";
    const std::size_t at = value.size() == 1 ? letters.find(value[0]) : std::string_view::npos;
    if (at == std::string_view::npos) return false;
    dcb.Parity = static_cast<BYTE>(at);
    dcb.fParity = at == NOPARITY ? 0 : 1;
  } else if (key == "data") {
    if (!ParseDecimal(value, number) || number < 5 || number > 8) return false;
    dcb.ByteSize = static_cast<BYTE>(number);
  } else if (key == "stop") {
    if (value == "1") dcb.StopBits = ONESTOPBIT;
    else if (value == "1.5") dcb.StopBits = ONE5STOPBITS;
    else if (value == "2") dcb.StopBits = TWOSTOPBITS;
    else return false;
  } else if (key == "xon") {
    if (!ParseOnOff(value, number)) return false;
    // One key switches both directions; the mask fits the value to the one-bit field.
    dcb.fOutX = number & 1;
    dcb.fInX = number & 1;
  } else if (key == "octs") {
    if (!ParseOnOff(value, number)) return false;
    dcb.fOutxCtsFlow = number & 1;
  } else if (key == "odsr") {
    if (!ParseOnOff(value, number)) return false;
    dcb.fOutxDsrFlow = number & 1;
  } else if (key == "idsr") {
    if (!ParseOnOff(value, number)) return false;
    dcb.fDsrSensitivity = number & 1;
  } else if (key == "to") {
    return value == "on" || value == "off";  // write time-outs come from SetCommTimeouts
  } else if (key == "dtr") {
    if (value == "hs") dcb.fDtrControl = DTR_CONTROL_HANDSHAKE & 3;
    else if (ParseOnOff(value, number)) dcb.fDtrControl = number & 1;
    else return false;
  } else if (key == "rts") {
    // The two-bit field holds 0 to 3. "on" and "off" store 1 and 0, which are the ENABLE and
    // DISABLE constants.
    if (value == "hs") dcb.fRtsControl = RTS_CONTROL_HANDSHAKE & 3;
    else if (value == "tg") dcb.fRtsControl = RTS_CONTROL_TOGGLE & 3;
    else if (ParseOnOff(value, number)) dcb.fRtsControl = number & 1;
    else return false;
  } else {
    return false;
  }
  return true;
}

}  // namespace

BOOL ParseCommSettings(const char* text, DCB* settings) {
  if (!text || !settings) return Fail(ERROR_INVALID_PARAMETER);
  // Work is done on a copy, so a bad pair late in the text leaves the caller's record untouched.
  DCB parsed = *settings;
  // Flow control is off unless the text asks for it: a record read from a
  // line that another program left with XON/XOFF or RTS/CTS handshaking
  // must not carry that into the new settings.
  parsed.fOutX = 0;
  parsed.fInX = 0;
  parsed.fOutxCtsFlow = 0;
  parsed.fOutxDsrFlow = 0;
  parsed.fDsrSensitivity = 0;
  // Handshaking falls back to a line held on, not off. Toggle mode is kept unless the text has an
  // rts key.
  if (parsed.fRtsControl == RTS_CONTROL_HANDSHAKE) parsed.fRtsControl = RTS_CONTROL_ENABLE;
  if (parsed.fDtrControl == DTR_CONTROL_HANDSHAKE) parsed.fDtrControl = DTR_CONTROL_ENABLE;
  const std::string lower = Lower(text);
  bool any = false;
  for (std::size_t at = 0; at < lower.size();) {
    if (lower[at] == ' ' || lower[at] == '\t') {
      ++at;
      continue;
    }
    // The last pair has no blank behind it, so npos is cut to the text length. In "baud=9600
    // parity=n" the pairs span 0 to 9 and 10 to 18.
    const std::size_t end = std::min(lower.find_first_of(" \t", at), lower.size());
    const std::string_view pair = std::string_view(lower).substr(at, end - at);
    const std::size_t equals = pair.find('=');
    // Blanks separate pairs, so "baud = 9600" fails: its first piece has no equals sign. A
    // repeated key is applied again, and the last one wins.
    if (equals == std::string_view::npos ||
        !Apply(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)), parsed)) {
      return Fail(ERROR_INVALID_PARAMETER);
    }
    any = true;
    at = end;
  }
  // Empty or blank text is an error, not a request to keep the settings.
  if (!any) return Fail(ERROR_INVALID_PARAMETER);
  parsed.fBinary = 1;
  parsed.DCBlength = sizeof(DCB);
  *settings = parsed;
  return TRUE;
}

}  // namespace platform::comm
