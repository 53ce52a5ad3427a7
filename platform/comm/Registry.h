// SPDX-License-Identifier: MIT
#pragma once
// An in-memory registry: keys named by a root and a backslash path, each
// holding values in the order they were first set.
//
// The read calls are those a reader of a key's values needs (open, count,
// enumerate, close). Tests (and the start-up fill below) create keys and
// values with the platform::registry functions. The key
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM is filled from the
// system's serial devices on first use: one value per device, named by its
// device path, whose data are its COM name (see ComDeviceTable.h).

#include <string>
#include <vector>

#include "platform/comm/RegistryTypes.h"

namespace platform::win {

// Opens `subKey` below `key` (a root or an open key); ERROR_FILE_NOT_FOUND
// when there is no such key.
LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// Gives the counts of an open key: sub-keys, values, the longest value name
// (characters) and the largest value data (bytes). Every out-pointer may be null.
LSTATUS RegQueryInfoKeyA(HKEY key, char* className, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                         DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                         DWORD* maxValueLength, DWORD* securityDescriptor, FILETIME* lastWriteTime);
// Reads the value at `index`. `nameLength` is the size of `name` in
// characters, without its NUL; `dataLength` that of `data` in bytes. Both
// give back the lengths used. ERROR_MORE_DATA when a buffer is too small,
// ERROR_NO_MORE_ITEMS past the last value.
LSTATUS RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved, DWORD* type,
                      BYTE* data, DWORD* dataLength);
LSTATUS RegCloseKey(HKEY key);

}  // namespace platform::win

namespace platform::registry {

// Creates the key (and the keys above it) if missing.
void CreateKey(HKEY root, const std::string& path);
// Sets a value of a key, creating the key; a new value goes after the
// key's existing values, an existing one keeps its place.
void SetValue(HKEY root, const std::string& path, const std::string& name, const std::vector<BYTE>& data,
              DWORD type = REG_BINARY);
// As SetValue, with the text and its terminating NUL as data.
void SetStringValue(HKEY root, const std::string& path, const std::string& name, const std::string& text);
// Removes the key, its values and the keys below it.
void DeleteKey(HKEY root, const std::string& path);

}  // namespace platform::registry
