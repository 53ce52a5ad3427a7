// SPDX-License-Identifier: MIT
#include "dialog/IconArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QVector>

namespace {

// The 16 colours of the classic icon palette.
QVector<QRgb> SixteenColours() {
  // A colour's position here becomes its pixel index in the indexed image. Each entry is opaque,
  // so transparency cannot survive that conversion.
  return {qRgb(0, 0, 0),     qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
          qRgb(0, 0, 128),   qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
          qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 255, 0),   qRgb(255, 255, 0),
          qRgb(0, 0, 255),   qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

}  // namespace

QImage DrawChronelIcon(int size) {
  QImage art(size, size, QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, so it is cleared before painting.
  art.fill(Qt::transparent);
  QPainter painter(&art);
  // Shapes are laid out on a 32 by 32 grid; at size 16 a unit is half a pixel.
  const qreal unit = size / 32.0;
  // The tile.
  painter.setPen(QPen(QColor(0, 0, 128), unit));
  painter.setBrush(QColor(0, 0, 255));
  // The pen is centred on the edge: from 1.5 to 30.5, one unit wide, it covers 1 to 31 and leaves
  // a transparent margin of one unit.
  painter.drawRect(QRectF(1.5 * unit, 1.5 * unit, 29 * unit, 29 * unit));
  // Three nodes: one above, two below, linked to each other.
  const QPointF top(16 * unit, 8.5 * unit), left(8.5 * unit, 23 * unit), right(23.5 * unit, 23 * unit);
  painter.setPen(QPen(QColor(255, 255, 0), 2 * unit));
  // The links go first so that the nodes cover their ends.
  painter.drawLine(top, left);
  painter.drawLine(top, right);
  painter.drawLine(left, right);
  painter.setPen(QPen(QColor(0, 0, 0), unit));
  painter.setBrush(QColor(255, 255, 255));
  const qreal radius = 4 * unit;
  for (const QPointF& node : {top, left, right}) painter.drawEllipse(node, radius, radius);
  // Painting must end before the image is read and converted.
  painter.end();

  // Keep to the palette of 16 colours (transparency is the icon's mask).
  QImage indexed = art.convertToFormat(QImage::Format_Indexed8, SixteenColours(), Qt::ThresholdDither);
  // Back to ARGB32, where setPixel takes a colour with alpha rather than a palette index.
  QImage result = indexed.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The alpha comes from the original drawing: below 128 a pixel becomes fully transparent,
      // otherwise it stays opaque.
      if (qAlpha(art.pixel(x, y)) < 128) result.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
  }
  return result;
}
