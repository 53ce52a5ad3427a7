// SPDX-License-Identifier: MIT
#include "platform/ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

#include "platform/core/MessageBox.h"
#include "platform/ui/TextCodec.h"
#include "platform/ui/WidgetWnd.h"
#include "platform/ui/WinApp.h"

namespace platform {
namespace {

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

QMessageBox::Icon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// The buttons of an MB_ type in the platform's order, with the answer each gives.
std::vector<std::pair<QString, int>> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{"OK", IDOK}, {"Cancel", IDCANCEL}};
    case MB_YESNO:
      return {{"&Yes", IDYES}, {"&No", IDNO}};
    default:
      return {{"OK", IDOK}};
  }
}

int ShowQtMessageBox(const MessageBoxCall& call) {
  auto* ownerWidget = dynamic_cast<CWidgetWnd*>(call.owner);
  QWidget* parent = ownerWidget ? ownerWidget->Widget() : nullptr;
  QMessageBox box(IconOf(call.type), ToUnicode(call.caption), ToUnicode(call.text), QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  const auto buttons = ButtonsOf(call.type);
  const std::size_t defaultIndex = (call.type & MB_DEFMASK) == MB_DEFBUTTON2 && buttons.size() > 1 ? 1 : 0;
  std::vector<std::pair<QAbstractButton*, int>> answers;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    QPushButton* button = box.addButton(buttons[i].first, QMessageBox::AcceptRole);
    answers.emplace_back(button, buttons[i].second);
    if (i == defaultIndex) box.setDefaultButton(button);
  }
  box.exec();  // a nested event loop: messages from workers keep being handled
  for (const auto& [button, answer] : answers) {
    if (box.clickedButton() == button) return answer;
  }
  // Closed without a button (Escape or the close box): Cancel, No, or OK, as the platform answers.
  switch (call.type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    default:
      return IDOK;
  }
}

int Present(CWnd* owner, const CString& text, const char* caption, UINT type) {
  const MessageBoxCall call{owner, text, CString(caption ? caption : AfxGetAppName()), type};
  if (Hook()) return Hook()(call);
  return ShowQtMessageBox(call);
}

}  // namespace

int DefaultMessageBoxAnswer(UINT type) {
  const bool second = (type & MB_DEFMASK) == MB_DEFBUTTON2;
  switch (type & MB_TYPEMASK) {
    case MB_YESNO:
      return second ? IDNO : IDYES;
    case MB_OKCANCEL:
      return second ? IDCANCEL : IDOK;
    default:
      return IDOK;
  }
}

void InstallMessageBoxPresenter() { SetMessageBoxPresenter(&Present); }

int ShowModalMessageBox(CWnd* owner, const CString& text, const char* caption, UINT type) {
  InstallMessageBoxPresenter();
  return ShowMessageBox(owner, text, caption, type);
}

// A hook answers the boxes this layer presents, so setting one also makes this
// layer the presenter of boxes shown below it (the transports' error boxes).
void SetMessageBoxHook(MessageBoxHook hook) {
  if (hook) InstallMessageBoxPresenter();
  Hook() = std::move(hook);
}

MessageBoxRecorder::MessageBoxRecorder(std::vector<int> answers) : answers_(std::move(answers)) {
  InstallMessageBoxPresenter();
  SetMessageBoxHook([this](const MessageBoxCall& call) {
    calls_.push_back(call);
    if (whileOpen) whileOpen(call);
    if (calls_.size() <= answers_.size()) return answers_[calls_.size() - 1];
    return DefaultMessageBoxAnswer(call.type);
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHook(nullptr); }

}  // namespace platform
