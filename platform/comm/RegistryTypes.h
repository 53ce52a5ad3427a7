// SPDX-License-Identifier: MIT
#pragma once
// The names of registry keys and values: what a caller of CSerialPort's
// RegService names a key with. The operations are in Registry.h.

#include <cstdint>

#include "platform/comm/CommTypes.h"

namespace platform::win {

struct RegistryKey;
using HKEY = RegistryKey*;
using LSTATUS = long;
using REGSAM = DWORD;
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002));

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;

}  // namespace platform::win
