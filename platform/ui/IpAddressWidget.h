// SPDX-License-Identifier: MIT
#pragma once
// The widget behind CIPAddressCtrl: four fields of 0..255 separated by dots.
// A field may be blank. Tab leaves the whole control (the dialog decides
// where focus goes next); '.' or a third digit moves to the next field; Left
// or Backspace at a field's start goes back to the previous field, Right at
// its end on to the next.

#include <QWidget>
#include <array>

class QLineEdit;

namespace platform {

class IpAddressWidget : public QWidget {
 public:
  static constexpr int BLANK = -1;

  explicit IpAddressWidget(QWidget* parent);

  // Each field 0..255, or BLANK. Typed values above 255 read as 255.
  std::array<int, 4> Fields() const;
  void SetFields(const std::array<int, 4>& fields);
  QLineEdit* Field(int index) const { return fields_[static_cast<std::size_t>(index)]; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::array<QLineEdit*, 4> fields_{};
};

}  // namespace platform
