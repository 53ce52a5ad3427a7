// SPDX-License-Identifier: MIT
#include "platform/comm/SerialOpenFailure.h"
#include "posix/SerialLine.h"

namespace platform::comm {

// Translates between the reasons a serial port could not be opened and last-error codes. One
// function turns a path verdict into the code a refused open reports, the other turns such a code
// back into words, so the two switches must agree on their pairs.
DWORD LastErrorOfVerdict(posix::SerialPathVerdict verdict) {
  switch (verdict) {
    case posix::SerialPathVerdict::Serial: return ERROR_SUCCESS;
    case posix::SerialPathVerdict::NoSuchPort: return ERROR_FILE_NOT_FOUND;
    case posix::SerialPathVerdict::NotSerialPort: return ERROR_BAD_DEVICE;
    case posix::SerialPathVerdict::PermissionDenied: return ERROR_ACCESS_DENIED;
  }
  // Reached only by a value outside the cases above.
  return ERROR_FILE_NOT_FOUND;
}

const char* SerialOpenFailureText(DWORD lastError) {
  switch (lastError) {
    case ERROR_FILE_NOT_FOUND: return posix::SerialPathVerdictText(posix::SerialPathVerdict::NoSuchPort);
    case ERROR_BAD_DEVICE: return posix::SerialPathVerdictText(posix::SerialPathVerdict::NotSerialPort);
    case ERROR_ACCESS_DENIED: return posix::SerialPathVerdictText(posix::SerialPathVerdict::PermissionDenied);
    // This code and the next come from no verdict; ErrorFromErrno gives them for EBUSY and EINVAL.
    case ERROR_SHARING_VIOLATION: return posix::DescribeSerialLineProblem(posix::SerialLineProblem::InUse);
    case ERROR_INVALID_PARAMETER: return "the line cannot take these settings";
    default: return nullptr;
  }
}

}  // namespace platform::comm
