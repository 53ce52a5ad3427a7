// SPDX-License-Identifier: MIT
// Chronel's entry point: --help and --version answer without a window; with
// no display the program says so and ends; otherwise the application object
// runs the main dialog. Chronel reads no other command line.
#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "chronel/Version.h"
#include "platform/ui/WinApp.h"

namespace {

constexpr int EXIT_NO_DISPLAY = 1;

// Help, version and bad options, answered before any window system is touched.
std::optional<int> HandleCommandLine(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Chronel finds networked devices on the local network (UDP port 23) or on a serial\n"
      "line, reads their network settings and changes them. It opens one window and\n"
      "takes no other options.");
  return cli::HandleStandardOptions(parser, argc, argv, "Chronel");
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = HandleCommandLine(argc, argv)) return *status;
  if (!display::Available()) {
    display::ExplainMissing();
    return EXIT_NO_DISPLAY;
  }
  display::ExplainWhenQtFindsNone();
  return platform::AfxWinMain(argc, argv);
}
