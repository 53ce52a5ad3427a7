// SPDX-License-Identifier: MIT
#include "platform/ui/WinApp.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "platform/ui/TextCodec.h"

namespace {
// Tracks the current application object and derives the program's name from its executable. This
// pointer is null before any global constructor runs, so a global CWinApp can register itself here
// during start-up.
CWinApp* theApplication = nullptr;
}

namespace platform {

CString AppNameFromPath(const char* path) {
  // '/' and '.' are never part of a multi-byte character in the encodings
  // file names come in, so the bytes can be cut before they are decoded.
  std::string name = path ? path : "";
  if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  // Cuts the last extension only, so "a.tar.gz" gives "a.tar"; a leading dot, as in ".tool",
  // stays.
  if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return FromFileName(name);
}

CString ExecutablePath() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the returned length marks the end.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return CString();
  return CString(path, static_cast<int>(length));
}

}  // namespace platform

CWinApp::CWinApp(const char* appName)
    : m_pszAppName(nullptr), appName_(appName ? CString(appName) : platform::AppNameFromPath(platform::ExecutablePath())) {
  // Points into appName_'s buffer, so it can be set only once that member is built.
  m_pszAppName = appName_.GetString();
  theApplication = this;
}

CWinApp::~CWinApp() {
  if (theApplication == this) theApplication = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

BOOL CWinApp::OnCmdMsg(UINT) { return FALSE; }

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return theApplication; }

const char* AfxGetAppName() {
  if (theApplication) return theApplication->m_pszAppName;
  // Static, so the returned pointer stays valid after the call.
  static const CString name = platform::AppNameFromPath(platform::ExecutablePath());
  return name.GetString();
}

void AfxEnableControlContainer() {}
