// SPDX-License-Identifier: MIT
#pragma once
// The application icon's picture, drawn in code at any size with the
// 16-colour palette the icon resource uses: a monitor-blue tile with three
// linked network nodes.

#include <QImage>

QImage DrawChronelIcon(int size);
