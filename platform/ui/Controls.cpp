// SPDX-License-Identifier: MIT
#include "platform/ui/Controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <cstring>

#include "platform/ui/ControlStyle.h"
#include "platform/ui/IpAddressWidget.h"
#include "platform/ui/ListBoxWidget.h"
#include "platform/ui/TextCodec.h"

namespace {

// Each combo box line keeps the bytes it was given as its data, so a text
// reads back exactly.
QByteArray Bytes(const char* text) { return QByteArray(text ? text : ""); }

CString LineBytes(const QVariant& data) {
  const QByteArray bytes = data.toByteArray();
  return CString(bytes.constData(), static_cast<int>(bytes.size()));
}

// Where a sorted control puts a new line: after every line that is not
// greater than it.
template <class LineText>
int SortedPosition(int count, const CString& text, LineText lineText) {
  // The lines must already be in order, as the scan stops at the first greater one. Adding "b" to
  // "a", "b", "b", "c" passes three lines and gives 3, so equal texts keep the order in which they
  // were added.
  int position = 0;
  while (position < count && CompareTextBytes(lineText(position), text) <= 0) ++position;
  return position;
}

}  // namespace

int CompareTextBytes(const CString& a, const CString& b) {
  return platform::CompareLineBytes(a.str(), b.str());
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
  // The conditional covers the whole "and", so a missing widget, or one that is not a button,
  // reads as unchecked.
  return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

// --- CEdit ---

void CEdit::SetReadOnly(BOOL readOnly) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget_.data())) edit->setReadOnly(readOnly != FALSE);
}

// --- CListBox ---

namespace {
// Gives null both for no widget and for a widget of another kind; the callers test for that one
// case.
platform::ListBoxWidget* ListWidget(QWidget* widget) { return dynamic_cast<platform::ListBoxWidget*>(widget); }
}  // namespace

void CListBox::Attach(QWidget* widget, int controlId) {
  CWidgetWnd::Attach(widget, controlId);
  // The style must be on the widget before this runs. CDialog sets it while creating the controls,
  // before DDX_Control binds them. Binding to null leaves the list unsorted.
  sorted_ = widget && platform::HasStyle(widget, LBS_SORT);
}

int CListBox::AddString(const char* text) {
  auto* list = ListWidget(widget_.data());
  if (!list) return LB_ERR;
  return list->AddLine(text ? text : "", sorted_);
}

void CListBox::ResetContent() {
  auto* list = ListWidget(widget_.data());
  if (!list) return;
  const QSignalBlocker quiet(list);
  list->Clear();
}

int CListBox::GetCount() const {
  auto* list = ListWidget(widget_.data());
  return list ? list->Lines().Count() : 0;
}

int CListBox::GetCurSel() const {
  auto* list = ListWidget(widget_.data());
  if (!list) return LB_ERR;
  const int selected = list->SelectedLine();
  return selected < 0 ? LB_ERR : selected;
}

int CListBox::SetCurSel(int index) {
  auto* list = ListWidget(widget_.data());
  if (!list) return LB_ERR;
  const QSignalBlocker quiet(list);
  list->SelectLine(index);
  // An index of -1 is a valid request to clear the selection and gives 0; other indexes outside
  // the list are errors. With three lines, 2 gives 2 and 3 gives LB_ERR.
  if (index < 0 || index >= list->Lines().Count()) return index == -1 ? 0 : LB_ERR;
  return index;
}

int CListBox::GetText(int index, CString& text) const {
  auto* list = ListWidget(widget_.data());
  // On LB_ERR the caller's text keeps its former content, unlike CComboBox::GetLBText, which
  // empties it.
  if (!list || index < 0 || index >= list->Lines().Count()) return LB_ERR;
  const std::string_view line = list->Lines().Text(index);
  text = CString(line.data(), static_cast<int>(line.size()));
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
  // CDialog turns currentIndexChanged into CBN_SELCHANGE. Without the blocker, the insertion and
  // the index change below would reach the dialog as if the operator had chosen a line.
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
    // An index outside the list also drops the old selection. Here -1 gives CB_ERR too, where
    // CListBox::SetCurSel gives 0.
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
  // Each cast keeps the low eight bits of the shifted value: 0xC0A80001 becomes 192, 168, 0, 1.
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
    // The shift happens for blank fields too, so that the later fields keep their places. The
    // fields 10, blank, 0, 5 give 0x0A000005 and a count of 3: a typed 0 counts as filled, a blank
    // does not.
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
