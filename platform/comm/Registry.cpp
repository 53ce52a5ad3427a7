// SPDX-License-Identifier: MIT
#include "platform/comm/Registry.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/comm/PortName.h"

namespace {

// Keeps a process-wide registry in one map from root and folded path to a key's values. An open
// handle stores a location, not a pointer into the map, so each read finds its key again under the
// store's mutex. Creating a key also creates those above it, and sub-keys are found by comparing
// path prefixes.
constexpr const char* SERIAL_COMM_KEY = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

struct Value {
  std::string name;
  DWORD type;
  std::vector<BYTE> data;
};
struct Key {
  std::vector<Value> values;  // in the order first set
};

// Key names compare without regard to case; the map's key is the root and
// the lower-case path.
std::string Fold(std::string path) {
  // Changes only A to Z, whatever the locale. With trailing backslashes dropped below,
  // "Software\App\" and "SOFTWARE\app" both give "software\app".
  std::ranges::transform(path, path.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

}  // namespace

// An open key: where it is, so that a key deleted meanwhile reads as gone.
struct platform::win::RegistryKey {
  // The root handle as a number; a key opened below another open key inherits it.
  std::uintptr_t root;
  std::string path;  // folded
};

namespace {

class Store {
 public:
  // The first call runs the constructor, which lists the serial devices; it does not run again for
  // devices that appear later.
  static Store& Instance() {
    static Store store;
    return store;
  }

  // Find and Create do not lock, so callers hold this around them and for as long as they use the
  // result.
  std::mutex mutex;
  std::map<std::pair<std::uintptr_t, std::string>, Key> keys;

  Key* Find(std::uintptr_t root, const std::string& folded) {
    const auto found = keys.find({root, folded});
    return found == keys.end() ? nullptr : &found->second;
  }

  Key& Create(std::uintptr_t root, const std::string& folded) {
    // Each part that ends before a backslash is a parent: "hardware\devicemap\serialcomm" adds
    // "hardware" and "hardware\devicemap". try_emplace leaves a parent that already exists, and
    // its values, untouched.
    for (std::size_t at = folded.find('\\'); at != std::string::npos; at = folded.find('\\', at + 1)) {
      keys.try_emplace({root, folded.substr(0, at)});
    }
    return keys[{root, folded}];
  }

 private:
  // Fills the serial-port key from the devices present at first use.
  Store() {
    Key& serial = Create(Root(HKEY_LOCAL_MACHINE), Fold(SERIAL_COMM_KEY));
    for (const auto& [device, comName] : posix::SystemSerialDevices()) {
      std::vector<BYTE> data(comName.begin(), comName.end());
      // The terminating NUL counts as data, so "COM3" is stored as five bytes.
      data.push_back(0);
      serial.values.push_back({device, REG_SZ, std::move(data)});
    }
  }

 public:
  static std::uintptr_t Root(HKEY key) { return reinterpret_cast<std::uintptr_t>(key); }
};

// The roots are fixed numbers cast to pointers, with no RegistryKey behind them, so this test must
// come before a handle is followed or deleted.
bool IsRoot(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// The root and folded path that `subKey` below `key` names.
bool Locate(HKEY key, const char* subKey, std::uintptr_t& root, std::string& path) {
  if (!key) return false;
  const std::string below = Fold(subKey ? subKey : "");
  if (IsRoot(key)) {
    root = Store::Root(key);
    path = below;
  } else {
    root = key->root;
    // Puts a backslash in only when both parts have text; an empty subKey gives the open key's own
    // path.
    path = below.empty() ? key->path : key->path.empty() ? below : key->path + "\\" + below;
  }
  return true;
}

}  // namespace

namespace platform::win {

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM, HKEY* result) {
  std::uintptr_t root = 0;
  std::string path;
  if (!result || !Locate(key, subKey, root, path)) return ERROR_INVALID_PARAMETER;
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  if (!store.Find(root, path)) return ERROR_FILE_NOT_FOUND;
  *result = new RegistryKey{root, path};
  return ERROR_SUCCESS;
}

LSTATUS RegQueryInfoKeyA(HKEY key, char*, DWORD*, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD*,
                         DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD*, FILETIME*) {
  if (!key || IsRoot(key)) return ERROR_INVALID_HANDLE;
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  const Key* found = store.Find(key->root, key->path);
  // The handle is open but its key has been deleted since.
  if (!found) return ERROR_INVALID_HANDLE;
  DWORD children = 0;
  DWORD longestChild = 0;
  const std::string prefix = key->path.empty() ? "" : key->path + "\\";
  for (const auto& [where, unused] : store.keys) {
    // Keeps the keys below this one on the same root. The size test drops the empty path, which an
    // empty prefix would also match.
    if (where.first != key->root || !where.second.starts_with(prefix) || where.second.size() == prefix.size()) continue;
    const std::string rest = where.second.substr(prefix.size());
    // Counts direct children only: below "software", "software\app" counts with length 3 and
    // "software\app\sub" is passed over.
    if (rest.find('\\') != std::string::npos) continue;
    ++children;
    longestChild = std::max(longestChild, static_cast<DWORD>(rest.size()));
  }
  DWORD longestName = 0;
  DWORD largestData = 0;
  for (const Value& value : found->values) {
    longestName = std::max(longestName, static_cast<DWORD>(value.name.size()));
    largestData = std::max(largestData, static_cast<DWORD>(value.data.size()));
  }
  if (subKeys) *subKeys = children;
  if (maxSubKeyLength) *maxSubKeyLength = longestChild;
  if (values) *values = static_cast<DWORD>(found->values.size());
  if (maxValueNameLength) *maxValueNameLength = longestName;
  if (maxValueLength) *maxValueLength = largestData;
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD*, DWORD* type, BYTE* data,
                      DWORD* dataLength) {
  if (!key || IsRoot(key)) return ERROR_INVALID_HANDLE;
  if (!name || !nameLength || (data && !dataLength)) return ERROR_INVALID_PARAMETER;
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  const Key* found = store.Find(key->root, key->path);
  if (!found) return ERROR_INVALID_HANDLE;
  if (index >= found->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& value = found->values[index];
  // The length leaves out the NUL, so a name of exactly *nameLength characters passes and `name`
  // must have room for one byte more.
  if (value.name.size() > *nameLength) return ERROR_MORE_DATA;
  // Both sizes are checked before anything is copied, so a caller can enlarge the data buffer to
  // the length given here and ask for the same index again.
  if (data && value.data.size() > *dataLength) {
    *dataLength = static_cast<DWORD>(value.data.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, value.name.c_str(), value.name.size() + 1);
  *nameLength = static_cast<DWORD>(value.name.size());
  if (type) *type = value.type;
  // Without a data buffer only the length is given, which lets a caller ask for the size first.
  if (data) {
    std::ranges::copy(value.data, data);
    *dataLength = static_cast<DWORD>(value.data.size());
  } else if (dataLength) {
    *dataLength = static_cast<DWORD>(value.data.size());
  }
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  if (!key || IsRoot(key)) return ERROR_INVALID_HANDLE;
  // Frees the handle only; the key and its values stay in the store.
  delete key;
  return ERROR_SUCCESS;
}

}  // namespace platform::win

namespace platform::registry {

void CreateKey(HKEY root, const std::string& path) {
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  store.Create(Store::Root(root), Fold(path));
}

void SetValue(HKEY root, const std::string& path, const std::string& name, const std::vector<BYTE>& data,
              DWORD type) {
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  Key& key = store.Create(Store::Root(root), Fold(path));
  // Names match without regard to case, so setting "PORT" updates an existing "port", which keeps
  // its first spelling.
  const auto existing = std::ranges::find_if(key.values, [&](const Value& value) { return Fold(value.name) == Fold(name); });
  if (existing != key.values.end()) {
    existing->type = type;
    existing->data = data;
  } else {
    key.values.push_back({name, type, data});
  }
}

void SetStringValue(HKEY root, const std::string& path, const std::string& name, const std::string& text) {
  std::vector<BYTE> data(text.begin(), text.end());
  data.push_back(0);
  SetValue(root, path, name, data, REG_SZ);
}

void DeleteKey(HKEY root, const std::string& path) {
  Store& store = Store::Instance();
  std::lock_guard lock(store.mutex);
  const std::string folded = Fold(path);
  // The added backslash limits the match to whole path parts: deleting "software\app" takes
  // "software\app\sub" but leaves "software\apple". Handles to deleted keys must still be closed.
  std::erase_if(store.keys, [&](const auto& entry) {
    const auto& [where, unused] = entry;
    return where.first == Store::Root(root) &&
           (where.second == folded || where.second.starts_with(folded + "\\"));
  });
}

}  // namespace platform::registry
