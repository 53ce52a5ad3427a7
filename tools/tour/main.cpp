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
#include <cstring>
#include <string>

#include "platform/ui/MessageBoxes.h"
#include "tools/tour/LabCheck.h"
#include "tools/tour/Tour.h"

namespace {

// Asked for the network steps outside the lab.
constexpr int EXIT_NOT_IN_LAB = 3;

void Usage() {
  std::fputs(
      "Usage: chronel-tour [--out DIR] [--devices N] [--pick LINE] [--offline]\n"
      "  --out DIR     folder for the screenshots NN-step.png (default: tour)\n"
      "  --devices N   search replies to wait for (default 3)\n"
      "  --pick LINE   device line to choose, 0 = first (default 1)\n"
      "  --offline     only the steps that need no network (no Search, no Connect)\n"
      "Without --offline it runs only inside the lab network (tests/lab/lab.sh).\n",
      stderr);
}

bool ParseCount(const char* text, int* value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < 0 || parsed > 100000) return false;
  *value = static_cast<int>(parsed);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tour::TourOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--out" && hasValue) {
      options.outputDir = argv[++i];
    } else if (arg == "--devices" && hasValue && ParseCount(argv[i + 1], &options.expectedDevices)) {
      ++i;
    } else if (arg == "--pick" && hasValue && ParseCount(argv[i + 1], &options.pickLine)) {
      ++i;
    } else if (arg == "--offline") {
      options.offline = true;
    } else {
      Usage();
      return 2;
    }
  }

  if (!options.offline) {
    std::string why;
    if (!tour::RunsInsideLab(&why)) {
      std::fprintf(stderr,
                   "chronel-tour: not inside the lab network: %s.\n"
                   "Search and Connect run only there (tests/lab/lab.sh run --devices 3 -- chronel-tour);\n"
                   "--offline runs the steps that need no network.\n",
                   why.c_str());
      return EXIT_NOT_IN_LAB;
    }
  }

  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  platform::InstallMessageBoxPresenter();
  return tour::RunTour(options);
}
