// SPDX-License-Identifier: MIT
// The program's entry point: the application object does the rest.
#include "platform/ui/WinApp.h"

int main(int argc, char** argv) { return platform::AfxWinMain(argc, argv); }
