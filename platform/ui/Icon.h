// SPDX-License-Identifier: MIT
#pragma once
// Icons: images kept by the UI layer and handed around as HICON.

#include <QIcon>
#include <QImage>
#include <vector>

#include "platform/ui/WinUser.h"

namespace platform {

struct IconData {
  std::vector<QImage> images;  // one per size, as the icon resource holds them
};

// Makes an icon from its images; the icon lives as long as the program.
HICON CreateIconFromImages(std::vector<QImage> images);
// The image of the size nearest to `size` pixels; null for a null icon.
QImage IconImage(HICON icon, int size);
// The icon as Qt shows it in a window frame or a label.
QIcon ToQIcon(HICON icon);

}  // namespace platform
