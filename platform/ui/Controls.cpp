// SPDX-License-Identifier: MIT
#include "platform/ui/Controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <cstring>

#include "platform/ui/ControlStyle.h"
#include "platform/ui/IpAddressWidget.h"
#include "platform/ui/TextCodec.h"

namespace {

// Each line keeps the bytes it was given, so a text reads back exactly.
constexpr int TEXT_BYTES_ROLE = Qt::UserRole;

QByteArray Bytes(const char* text) { return QByteArray(text ? text : ""); }

CString LineBytes(const QVariant& data) {
  const QByteArray bytes = data.toByteArray();
  return CString(bytes.constData(), static_cast<int>(bytes.size()));
}

// Where a sorted control puts a new line: after every line that is not
// greater than it.
template <class LineText>
int SortedPosition(int count, const CString& text, LineText lineText) {
  int position = 0;
  while (position < count && CompareTextBytes(lineText(position), text) <= 0) ++position;
  return position;
}

}  // namespace

int CompareTextBytes(const CString& a, const CString& b) {
  const std::size_t common = std::min(a.str().size(), b.str().size());
  const int bytes = std::memcmp(a.str().data(), b.str().data(), common);  // memcmp compares as unsigned
  if (bytes != 0) return bytes < 0 ? -1 : 1;
  if (a.str().size() == b.str().size()) return 0;
  return a.str().size() < b.str().size() ? -1 : 1;
}

// --- CButton ---

void CButton::SetCheck(int state) {
  auto* button = qobject_cast<QAbstractButton*>(widget_.data());
  if (!button) return;
  const QSignalBlocker quiet(button);
  button->setChecked(state == BST_CHECKED);
}

int CButton::GetCheck() const {
  auto* button = qobject_cast<QAbstractButton*>(widget_.data());
  return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

// --- CEdit ---

void CEdit::SetReadOnly(BOOL readOnly) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget_.data())) edit->setReadOnly(readOnly != FALSE);
}

// --- CListBox ---

int CListBox::AddString(const char* text) {
  auto* list = qobject_cast<QListWidget*>(widget_.data());
  if (!list) return LB_ERR;
  const QSignalBlocker quiet(list);
  const CString line(text);
  const int position = platform::HasStyle(list, LBS_SORT)
                           ? SortedPosition(list->count(), line, [&](int i) { return GetText(i); })
                           : list->count();
  auto* item = new QListWidgetItem(platform::ToUnicode(line));
  item->setData(TEXT_BYTES_ROLE, Bytes(text));
  list->insertItem(position, item);
  return position;
}

void CListBox::ResetContent() {
  auto* list = qobject_cast<QListWidget*>(widget_.data());
  if (!list) return;
  const QSignalBlocker quiet(list);
  list->clear();
}

int CListBox::GetCount() const {
  auto* list = qobject_cast<QListWidget*>(widget_.data());
  return list ? list->count() : 0;
}

int CListBox::GetCurSel() const {
  auto* list = qobject_cast<QListWidget*>(widget_.data());
  if (!list) return LB_ERR;
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? LB_ERR : list->row(selected.front());
}

int CListBox::SetCurSel(int index) {
  auto* list = qobject_cast<QListWidget*>(widget_.data());
  if (!list) return LB_ERR;
  const QSignalBlocker quiet(list);
  if (index < 0 || index >= list->count()) {
    list->clearSelection();
    return index == -1 ? 0 : LB_ERR;
  }
  list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  return index;
}

int CListBox::GetText(int index, CString& text) const {
  auto* list = qobject_cast<QListWidget*>(widget_.data());
  if (!list || index < 0 || index >= list->count()) return LB_ERR;
  text = LineBytes(list->item(index)->data(TEXT_BYTES_ROLE));
  return text.GetLength();
}

CString CListBox::GetText(int index) const {
  CString text;
  GetText(index, text);
  return text;
}

// --- CComboBox ---

int CComboBox::AddString(const char* text) {
  auto* combo = qobject_cast<QComboBox*>(widget_.data());
  if (!combo) return CB_ERR;
  const QSignalBlocker quiet(combo);
  const CString line(text);
  const int selected = combo->currentIndex();
  const QString editText = combo->currentText();
  const int position = platform::HasStyle(combo, CBS_SORT)
                           ? SortedPosition(combo->count(), line, [&](int i) { return GetLBText(i); })
                           : combo->count();
  combo->insertItem(position, platform::ToUnicode(line), Bytes(text));
  // Adding a line neither selects it nor changes the edit field (Qt would
  // select the first line of an empty box).
  combo->setCurrentIndex(selected < 0 ? -1 : (position <= selected ? selected + 1 : selected));
  if (combo->isEditable()) combo->setEditText(editText);
  return position;
}

void CComboBox::ResetContent() {
  auto* combo = qobject_cast<QComboBox*>(widget_.data());
  if (!combo) return;
  const QSignalBlocker quiet(combo);
  combo->clear();
  if (combo->isEditable()) combo->setEditText(QString());
}

int CComboBox::GetCount() const {
  auto* combo = qobject_cast<QComboBox*>(widget_.data());
  return combo ? combo->count() : 0;
}

int CComboBox::GetCurSel() const {
  auto* combo = qobject_cast<QComboBox*>(widget_.data());
  return combo && combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
  auto* combo = qobject_cast<QComboBox*>(widget_.data());
  if (!combo) return CB_ERR;
  const QSignalBlocker quiet(combo);
  if (index < 0 || index >= combo->count()) {
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) combo->setEditText(QString());
    return CB_ERR;
  }
  combo->setCurrentIndex(index);
  return index;
}

void CComboBox::GetLBText(int index, CString& text) const {
  auto* combo = qobject_cast<QComboBox*>(widget_.data());
  if (!combo || index < 0 || index >= combo->count()) {
    text.Empty();
    return;
  }
  text = LineBytes(combo->itemData(index));
}

CString CComboBox::GetLBText(int index) const {
  CString text;
  GetLBText(index, text);
  return text;
}

// --- CIPAddressCtrl ---

namespace {
platform::IpAddressWidget* AddressWidget(QWidget* widget) {
  return dynamic_cast<platform::IpAddressWidget*>(widget);
}
}  // namespace

void CIPAddressCtrl::SetAddress(DWORD address) {
  SetAddress(static_cast<BYTE>(address >> 24), static_cast<BYTE>(address >> 16), static_cast<BYTE>(address >> 8),
             static_cast<BYTE>(address));
}

void CIPAddressCtrl::SetAddress(BYTE field0, BYTE field1, BYTE field2, BYTE field3) {
  if (auto* control = AddressWidget(widget_.data())) control->SetFields({field0, field1, field2, field3});
}

int CIPAddressCtrl::GetAddress(DWORD& address) const {
  address = 0;
  auto* control = AddressWidget(widget_.data());
  if (!control) return 0;
  int filled = 0;
  for (const int field : control->Fields()) {
    address <<= 8;
    if (field != platform::IpAddressWidget::BLANK) {
      address |= static_cast<DWORD>(field);
      ++filled;
    }
  }
  return filled;
}

void CIPAddressCtrl::ClearAddress() {
  using platform::IpAddressWidget;
  if (auto* control = AddressWidget(widget_.data())) {
    control->SetFields({IpAddressWidget::BLANK, IpAddressWidget::BLANK, IpAddressWidget::BLANK,
                        IpAddressWidget::BLANK});
  }
}

BOOL CIPAddressCtrl::IsBlank() const {
  DWORD address = 0;
  return GetAddress(address) == 0 ? TRUE : FALSE;
}
