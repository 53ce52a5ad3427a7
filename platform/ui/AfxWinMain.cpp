// SPDX-License-Identifier: MIT
#include <QApplication>

#include "platform/ui/MessageBoxes.h"
#include "platform/ui/WinApp.h"

namespace platform {

int AfxWinMain(int argc, char** argv) {
  // The program reads no command line: Qt sees only the program's own name.
  int qtArgc = 1;
  char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("Chronel"), nullptr};
  QApplication application(qtArgc, qtArgv);
  InstallMessageBoxPresenter();

  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  if (!app->InitInstance()) return app->ExitInstance();
  // An application that keeps running after InitInstance has its own message loop.
  QApplication::exec();
  return app->ExitInstance();
}

}  // namespace platform
