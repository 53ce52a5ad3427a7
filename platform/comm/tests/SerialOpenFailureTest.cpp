// SPDX-License-Identifier: MIT
// What an open the path check refused leaves as its last error, and what the
// operator is told about each. (The check itself is tested in posix/.)

#include <gtest/gtest.h>

#include "platform/comm/Comm.h"
#include "platform/comm/SerialOpenFailure.h"

namespace {
using namespace platform::comm;

TEST(SerialDevicePath, ARefusedOpenSaysWhyInItsLastError) {
  struct Case {
    const char* name;
    DWORD error;
    const char* told;
  };
  const Case cases[] = {
      {"/dev/chronel-no-such-port", ERROR_FILE_NOT_FOUND, "no such port"},
      {"\\\\.\\COM0", ERROR_FILE_NOT_FOUND, "no such port"},
      {"\\\\.\\COM254", ERROR_FILE_NOT_FOUND, "no such port"},
      {"/dev/null", ERROR_BAD_DEVICE, "not a serial port"},
      {"/dev/stdin", ERROR_BAD_DEVICE, "not a serial port"},
      {"/dev/tty", ERROR_BAD_DEVICE, "not a serial port"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateFileA(c.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                          nullptr),
              INVALID_HANDLE_VALUE)
        << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    EXPECT_STREQ(SerialOpenFailureText(GetLastError()), c.told) << c.name;
  }
  EXPECT_STREQ(SerialOpenFailureText(ERROR_SHARING_VIOLATION), "in use by another program");
}

}  // namespace
