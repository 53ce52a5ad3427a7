// SPDX-License-Identifier: MIT
#include "platform/comm/SerialDevicePath.h"
#include "posix/SerialLine.h"

namespace platform::comm {

DWORD LastErrorOfVerdict(SerialPathVerdict verdict) {
  switch (verdict) {
    case SerialPathVerdict::Serial: return ERROR_SUCCESS;
    case SerialPathVerdict::NoSuchPort: return ERROR_FILE_NOT_FOUND;
    case SerialPathVerdict::NotSerialPort: return ERROR_BAD_DEVICE;
    case SerialPathVerdict::PermissionDenied: return ERROR_ACCESS_DENIED;
  }
  return ERROR_FILE_NOT_FOUND;
}

const char* SerialOpenFailureText(DWORD lastError) {
  switch (lastError) {
    case ERROR_FILE_NOT_FOUND: return SerialPathVerdictText(SerialPathVerdict::NoSuchPort);
    case ERROR_BAD_DEVICE: return SerialPathVerdictText(SerialPathVerdict::NotSerialPort);
    case ERROR_ACCESS_DENIED: return SerialPathVerdictText(SerialPathVerdict::PermissionDenied);
    case ERROR_SHARING_VIOLATION: return posix::DescribeSerialLineProblem(posix::SerialLineProblem::InUse);
    case ERROR_INVALID_PARAMETER: return "the line cannot take these settings";
    default: return nullptr;
  }
}

}  // namespace platform::comm
