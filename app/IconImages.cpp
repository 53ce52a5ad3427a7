// SPDX-License-Identifier: MIT
// Writes the application icon as PNG files into the folder given, one per
// size: chronel-SIZE.png (e.g. chronel-48.png).
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "dialog/IconArt.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR SIZE...\n", argv[0]);
    return 2;
  }
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 16 || size > 1024) {
      std::fprintf(stderr, "bad icon size '%s'\n", argv[i]);
      return 2;
    }
    const QString path = QString("%1/chronel-%2.png").arg(folder).arg(size);
    if (!DrawChronelIcon(size).save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
