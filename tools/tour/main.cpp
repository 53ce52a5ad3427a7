// SPDX-License-Identifier: MIT
// chronel-tour: runs one scripted session through Chronel's main dialog
// without a display, saving a screenshot of every step.
//
//   chronel-tour [--out DIR] [--devices N] [--pick LINE] [--offline]
//
// Search and Connect send packets, so they run only inside the lab network
// (tests/lab/lab.sh run --devices 3 -- chronel-tour ...): started anywhere
// else, the tour refuses them, says why and ends with status 3. --offline
// runs only the steps that leave the network alone.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/CommandLine.h"
#include "platform/ui/MessageBoxes.h"
#include "tools/tour/LabCheck.h"
#include "tools/tour/Tour.h"

namespace {

// Asked for the network steps outside the lab.
constexpr int EXIT_NOT_IN_LAB = 3;
constexpr const char* PROGRAM = "chronel-tour";

bool ParseCount(const QString& text, int* value) {
  bool ok = false;
  const int parsed = text.toInt(&ok);
  if (!ok || parsed < 0 || parsed > 100000) return false;
  *value = parsed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Runs one scripted session through Chronel's real main dialog, offscreen: Refresh,\n"
      "Search, choose a device, Connect, Query, each Submit, Factory Reset, Close. It\n"
      "saves NN-step.png for every step and prints one line per step; a step that does\n"
      "not show what it waited for ends the tour with status 1.\n"
      "Search and Connect send packets: run the whole tour only inside the lab network\n"
      "(as root: chronel-lab run --devices 3 -- chronel-tour); --offline leaves the\n"
      "network alone.");
  const QCommandLineOption out("out", "Folder for the screenshots NN-step.png (default: tour).", "DIR", "tour");
  const QCommandLineOption devices("devices", "Search replies to wait for (default 3).", "N", "3");
  const QCommandLineOption pick("pick", "Device line to choose, 0 = first (default 1).", "LINE", "1");
  const QCommandLineOption offline("offline", "Only the steps that need no network (no Search, no Connect).");
  parser.addOptions({out, devices, pick, offline});
  if (const auto status = cli::HandleStandardOptions(parser, argc, argv, PROGRAM)) return *status;

  tour::TourOptions options;
  options.outputDir = parser.value(out).toStdString();
  if (!ParseCount(parser.value(devices), &options.expectedDevices)) {
    return cli::UsageError(PROGRAM, "bad --devices '" + parser.value(devices) + "' (a count, 0 to 100000)");
  }
  if (!ParseCount(parser.value(pick), &options.pickLine)) {
    return cli::UsageError(PROGRAM, "bad --pick '" + parser.value(pick) + "' (a line number, 0 = first)");
  }
  options.offline = parser.isSet(offline);

  if (!options.offline) {
    if (const posix::Status inside = tour::RunsInsideLab(); !inside) {
      std::fprintf(stderr,
                   "chronel-tour: not inside the lab network: %s.\n"
                   "Search and Connect run only there (as root: chronel-lab run --devices 3 -- chronel-tour);\n"
                   "--offline runs the steps that need no network.\n",
                   inside.Why().c_str());
      return EXIT_NOT_IN_LAB;
    }
  }

  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  platform::InstallMessageBoxPresenter();
  return tour::RunTour(options);
}
