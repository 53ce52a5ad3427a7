// SPDX-License-Identifier: MIT
#pragma once
// CWinApp: the application object. The program defines exactly one, as a
// global; its constructor makes it the application. The program's main()
// calls platform::AfxWinMain, which creates the QApplication without passing
// on any command-line argument, runs InitInstance and, when that gives FALSE,
// ends the program with ExitInstance's result.

#include "platform/core/CString.h"
#include "platform/core/Wnd.h"
#include "platform/ui/WinUser.h"

constexpr UINT ID_HELP = 0xE146;

class CWinApp {
 public:
  // A null name means: the executable's file name without directory and extension.
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  // Routes a command through the application's command table; gives FALSE when no entry takes it.
  virtual BOOL OnCmdMsg(UINT id);

  const char* m_pszAppName;
  CWnd* m_pMainWnd = nullptr;

 protected:
  // The framework's Help command. Chronel ships no help file, so it shows nothing.
  void OnHelp();

 private:
  CString appName_;
};

CWinApp* AfxGetApp();
// The application name: the application object's, or without one the executable's base name.
const char* AfxGetAppName();
// Control containers are a Windows notion; Qt widgets need no such support.
void AfxEnableControlContainer();

namespace platform {
// "/usr/bin/Chronel.EXE" -> "Chronel": the file name without directory and
// last extension, decoded from the locale's encoding into the program's text.
CString AppNameFromPath(const char* path);
// The path of the running executable.
CString ExecutablePath();
// Runs the application object; the program's main calls it.
int AfxWinMain(int argc, char** argv);
}  // namespace platform
