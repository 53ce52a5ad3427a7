// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/comm/PortName.h"
#include "platform/comm/Registry.h"

namespace {
using namespace platform::registry;

// Tests the registry calls on a key of their own, whose parent the fixture deletes after each test
// so that values do not carry over. Values are written through the helper functions and read back
// through the Reg calls. The last test instead reads the key that lists the machine's serial
// devices.
constexpr const char* TEST_KEY = "SOFTWARE\\ChronelTest\\Registry";

struct RegistryFixture : ::testing::Test {
  ~RegistryFixture() override { DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ChronelTest"); }
};

TEST_F(RegistryFixture, ValuesEnumerateInTheOrderTheyWereFirstSet) {
  SetStringValue(HKEY_LOCAL_MACHINE, TEST_KEY, "b", "COM3");
  SetStringValue(HKEY_LOCAL_MACHINE, TEST_KEY, "a", "COM10");
  SetStringValue(HKEY_LOCAL_MACHINE, TEST_KEY, "B", "COM4");  // same name: keeps its place
  HKEY key = nullptr;
  // The path is spelled in another case than the one written, so key names must match regardless
  // of case.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\chronelTEST\\registry", 0, KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
  DWORD count = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(count, 2u);
  // Setting "B" replaced the data of "b" in place: COM3 became COM4 at index 0, and COM10 stayed
  // at index 1.
  const char* expected[] = {"COM4", "COM10"};
  for (DWORD i = 0; i < count; ++i) {
    char name[64];
    // The lengths go in as room and come out as used size, so they are set afresh for each value.
    // One byte of the name buffer is kept back for the terminator.
    DWORD nameLength = sizeof name - 1;
    BYTE data[80];
    DWORD dataLength = sizeof data;
    ASSERT_EQ(RegEnumValueA(key, i, name, &nameLength, nullptr, nullptr, data, &dataLength), ERROR_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(data), expected[i]);
  }
  char name[64];
  DWORD nameLength = sizeof name - 1;
  // Two values have indexes 0 and 1, so 2 is the first past the end. This result is how a caller's
  // loop knows to stop.
  EXPECT_EQ(RegEnumValueA(key, 2, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryFixture, DataLargerThanTheBufferIsMoreData) {
  // One byte more than the 80-byte buffer used below.
  SetValue(HKEY_LOCAL_MACHINE, TEST_KEY, "big", std::vector<BYTE>(81, 'x'));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, TEST_KEY, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  char name[64];
  DWORD nameLength = sizeof name - 1;
  BYTE data[80];
  DWORD dataLength = sizeof data;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &nameLength, nullptr, nullptr, data, &dataLength), ERROR_MORE_DATA);
  RegCloseKey(key);
}

TEST_F(RegistryFixture, MissingKeysDoNotOpen) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ChronelTest\\Missing", 0, KEY_QUERY_VALUE, &key),
            ERROR_FILE_NOT_FOUND);
  CreateKey(HKEY_LOCAL_MACHINE, TEST_KEY);
  // The key was just created under HKEY_LOCAL_MACHINE, so this shows that the same path under
  // another root is a separate key.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, TEST_KEY, 0, KEY_QUERY_VALUE, &key), ERROR_FILE_NOT_FOUND);
}

TEST(SerialCommKey, ListsEachSystemSerialDeviceByItsComName) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
  const auto devices = posix::SystemSerialDevices();
  DWORD count = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                   nullptr);
  // A machine without serial devices passes as well: the key must still open, both counts are 0
  // and the loop does not run.
  ASSERT_EQ(count, devices.size());
  for (DWORD i = 0; i < count; ++i) {
    char name[256];
    DWORD nameLength = sizeof name - 1;
    BYTE data[80];
    DWORD dataLength = sizeof data;
    ASSERT_EQ(RegEnumValueA(key, i, name, &nameLength, nullptr, nullptr, data, &dataLength), ERROR_SUCCESS);
    const std::string comName = reinterpret_cast<char*>(data);
    // The value's name is the device path and its data the COM name, so resolving the data must
    // lead back to the name.
    EXPECT_EQ(platform::comm::ResolvePortPath(comName), name);
  }
  RegCloseKey(key);
}

}  // namespace
