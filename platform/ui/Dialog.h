// SPDX-License-Identifier: MIT
#pragma once
// CDialog: a dialog window built from a DialogTemplate.
//
// DoModal creates the window and its controls, runs OnInitDialog, shows the
// window and runs a nested event loop until EndDialog, then destroys the
// window and gives EndDialog's result. Create does the same without the
// loop, for code (tests, tools) that drives a dialog from outside.
//
// Keyboard (DialogNavigation.cpp): Tab and Shift+Tab move through the enabled
// WS_TABSTOP controls in template order, a radio group counting as one stop
// (entered at its checked button); arrow keys move within a radio group;
// Enter clicks the push button that has the focus, otherwise the default
// push button, and without one issues IDOK; Escape issues IDCANCEL. IDOK runs OnOK (data in,
// then EndDialog(IDOK)), IDCANCEL runs OnCancel (EndDialog(IDCANCEL)). The
// window's close box sends WM_CLOSE, whose default processing is Cancel.
//
// Every message, from a control, the window, the keyboard or a worker's
// SendMessage, goes through WindowProc: first the derived class's message
// map (OnWndMsg), then the defaults here.

#include <memory>
#include <utility>
#include <vector>

#include "platform/core/CString.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WidgetWnd.h"

class QDialog;
class QEventLoop;
class QPainter;
class CDialog;

namespace platform {
class DialogWidget;
}

// The direction and target of one data exchange.
class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CDialog* m_pDlgWnd;
  BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
};

// Binds a control object to control `id` of the dialog; later calls do nothing.
void DDX_Control(CDataExchange* pDX, int id, CWidgetWnd& control);
// Exchanges the whole text of control `id` with `value`.
void DDX_Text(CDataExchange* pDX, int id, CString& value);

// A paint context for the window being painted; outside a paint it draws nothing.
class CPaintDC {
 public:
  explicit CPaintDC(CWidgetWnd* window);
  ~CPaintDC();
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;

  // The device-context handle passed with WM_ICONERASEBKGND.
  WPARAM GetSafeHdc() const { return reinterpret_cast<WPARAM>(painter_.get()); }
  BOOL DrawIcon(int x, int y, HICON icon);

 private:
  std::unique_ptr<QPainter> painter_;
};

struct CRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

class CDialog : public CWidgetWnd {
 public:
  CDialog(const DialogTemplate& dialogTemplate, CWnd* parent = nullptr);
  ~CDialog() override;

  virtual INT_PTR DoModal();
  // Creates and shows the window modelessly (no nested loop); gives FALSE on failure.
  BOOL Create();
  // Destroys the window of a dialog made with Create.
  void DestroyWindow();
  void EndDialog(int result);

  virtual BOOL OnInitDialog();
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // A modal message box owned by this dialog; a null caption shows the application name.
  int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

  CMenu* GetSystemMenu(BOOL revert);
  HICON SetIcon(HICON icon, BOOL bigIcon);
  HICON GetIcon(BOOL bigIcon) const;
  BOOL IsIconic() const;
  void GetClientRect(CRect* rect) const;

  // The dialog's controls by id.
  QWidget* GetDlgItemWidget(int id) const;
  CString GetDlgItemText(int id) const;
  void SetDlgItemText(int id, const char* text);
  // Clicks a button as the operator would: nothing happens when it is disabled.
  void ClickButton(int id);
  // The id of the control that has (or, in an inactive window, will get) the focus; 0 for none.
  int GetFocusId() const;
  // The ids of the controls Tab visits, in order.
  std::vector<int> TabOrder() const;

  // Whether EndDialog ended the dialog, and with which result.
  bool HasEnded() const { return ended_; }
  int Result() const { return result_; }

  const DialogTemplate& Template() const { return template_; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The derived class's message map; gives FALSE when it has no entry for the message.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // What a message without an entry gets.
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  virtual void DoDataExchange(CDataExchange* pDX);
  virtual void OnOK();
  virtual void OnCancel();
  void OnPaint();
  void OnClose();
  void OnSysCommand(UINT id, LPARAM lParam);

 private:
  friend class platform::DialogWidget;
  friend void DDX_Control(CDataExchange*, int, CWidgetWnd&);
  BOOL CreateWindowFromTemplate();
  void WireControl(std::size_t index);
  void DestroyDialogWidget();

  // Keyboard navigation (DialogNavigation.cpp).
  static constexpr std::size_t NO_ITEM = static_cast<std::size_t>(-1);
  void SetInitialFocus();
  void MoveFocus(bool next);
  void OnEnterKey();
  // Gives true when the dialog used the arrow key (the focused control must not see it).
  bool OnArrowKey(bool forward);
  void OnRadioClicked(std::size_t index);
  // The items of the group item `index` belongs to, [first, last).
  std::pair<std::size_t, std::size_t> GroupOf(std::size_t index) const;
  bool CanTakeFocus(std::size_t index) const;
  // Whether Tab gives item `index` the focus now.
  bool IsTabStop(std::size_t index) const;
  // Where Tab enters the radio group of item `index`: its checked button, else its first; NO_ITEM for none.
  std::size_t RadioGroupEntry(std::size_t index) const;
  bool IsPushButton(std::size_t index) const;
  // The item holding the focus, or NO_ITEM.
  std::size_t FocusedItem() const;

  const DialogTemplate& template_;
  CWnd* parent_;
  platform::DialogWidget* dialog_ = nullptr;
  QEventLoop* modalLoop_ = nullptr;
  CMenu systemMenu_;
  bool systemMenuMade_ = false;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  bool ended_ = false;
  int result_ = 0;
};
