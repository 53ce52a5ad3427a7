// SPDX-License-Identifier: MIT
#include "platform/ui/Icon.h"

#include <QPixmap>
#include <cstdlib>

namespace platform {

HICON CreateIconFromImages(std::vector<QImage> images) {
  // Loaded icons live as long as the program and are never freed, as icon
  // resources are; the list keeps them reachable.
  static auto* icons = new std::vector<IconData*>();
  icons->push_back(new IconData{std::move(images)});
  return icons->back();
}

QImage IconImage(HICON icon, int size) {
  if (!icon || icon->images.empty()) return {};
  const QImage* best = &icon->images.front();
  for (const QImage& image : icon->images) {
    if (std::abs(image.width() - size) < std::abs(best->width() - size)) best = &image;
  }
  return *best;
}

QIcon ToQIcon(HICON icon) {
  QIcon result;
  if (icon) {
    for (const QImage& image : icon->images) result.addPixmap(QPixmap::fromImage(image));
  }
  return result;
}

}  // namespace platform
