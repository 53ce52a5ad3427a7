// SPDX-License-Identifier: MIT
// CSerialPort's list of port names ("COM1", "COM12"), read from the values
// of a registry key and kept in the order of the number after "COM".

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/comm/Registry.h"
#include "platform/core/Exceptions.h"
#include "transport/SerialPort.h"

namespace {

constexpr DWORD NAME_BUFFER_SIZE = 16384;
constexpr DWORD DATA_BUFFER_SIZE = 80;

// The number the name continues with after its first three characters
// ("COM"): blanks skipped, an optional sign, then digits; 0 when none follow
// or the name is three characters or fewer. Out of range saturates.
int SortKey(const CString& name) {
  if (name.GetLength() <= 3) return 0;
  const char* rest = static_cast<const char*>(name) + 3;
  const long value = std::strtol(rest, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

int CSerialPort::RegService(HKEY key, const char* path) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(key, path, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return 0;

  DWORD valueCount = 0;
  DWORD longestName = 0;
  if (RegQueryInfoKeyA(opened, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount, &longestName,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    valueCount = 0;
  }

  std::unique_ptr<char[]> name(new char[NAME_BUFFER_SIZE]);
  int inserted = 0;  // entries this call has put at the front of the list
  for (DWORD index = 0; index < valueCount; ++index) {
    DWORD nameLength = NAME_BUFFER_SIZE - 1;
    BYTE data[DATA_BUFFER_SIZE];
    DWORD dataLength = DATA_BUFFER_SIZE;
    if (RegEnumValueA(opened, index, name.get(), &nameLength, nullptr, nullptr, data, &dataLength) != ERROR_SUCCESS) {
      continue;
    }
    // The text ends at the first NUL, or with the data when they hold none.
    const auto* text = reinterpret_cast<const char*>(data);
    const std::size_t length = strnlen(text, dataLength);
    const CString portName(text, static_cast<int>(length));

    // Scan this call's entries from the back for the first with a smaller
    // key; the new name goes just after it, so among equal keys the later
    // one stands first.
    const int newKey = SortKey(portName);
    int position = inserted - 1;
    while (position >= 0 && SortKey(portNames.GetAt(position)) >= newKey) --position;
    portNames.InsertAt(position + 1, portName);
    ++inserted;
  }

  RegCloseKey(opened);
  return 1;
}

int CSerialPort::GetComCount() { return portNames.GetSize(); }

CString CSerialPort::GetComI(int index) {
  if (index < 0 || index >= portNames.GetSize()) throw new CInvalidArgException();  // the pointer form callers catch
  return portNames.GetAt(index);
}
