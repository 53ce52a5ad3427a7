// Writes the application icon's two images as PNG files into the folder given:
// chronel-32.png and chronel-16.png.
#include <QGuiApplication>
#include <cstdio>

#include "app/IconArt.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (const int size : {32, 16}) {
    const QString path = QString("%1/chronel-%2.png").arg(folder).arg(size);
    if (!DrawChronelIcon(size).save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
