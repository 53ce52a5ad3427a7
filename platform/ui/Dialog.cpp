// SPDX-License-Identifier: MIT
#include "platform/ui/Dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "platform/ui/ControlStyle.h"
#include "platform/ui/DialogItemKind.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/DialogWidget.h"
#include "platform/ui/Icon.h"
#include "platform/ui/IpAddressWidget.h"
#include "platform/ui/ListBoxWidget.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/TextCodec.h"
#include "platform/ui/WidgetText.h"

namespace {

using platform::ButtonType;
using platform::IsClass;

// Makes the widget of one template item, unplaced and unwired.
QWidget* MakeControlWidget(const DialogItemTemplate& item, QWidget* parent) {
  const QString text = item.text ? platform::ToUnicode(CString(item.text)) : QString();
  if (IsClass(item, "BUTTON")) {
    switch (ButtonType(item.style)) {
      case BS_AUTORADIOBUTTON: {
        auto* radio = new QRadioButton(text, parent);
        radio->setAutoExclusive(false);  // the dialog checks within the template group itself
        return radio;
      }
      case BS_AUTOCHECKBOX:
        return new QCheckBox(text, parent);
      case BS_GROUPBOX: {
        auto* group = new QGroupBox(text, parent);
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        return group;
      }
      default: {
        auto* button = new QPushButton(text, parent);
        button->setAutoDefault(false);  // Enter is the dialog's business
        return button;
      }
    }
  }
  if (IsClass(item, "MfcButton")) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setObjectName("MfcButton");
    return button;
  }
  if (IsClass(item, "EDIT")) {
    auto* edit = new QLineEdit(text, parent);
    edit->setReadOnly((item.style & ES_READONLY) != 0);
    edit->setFrame((item.style & WS_BORDER) != 0 || (item.exStyle & WS_EX_CLIENTEDGE) != 0);
    return edit;
  }
  if (IsClass(item, "STATIC")) {
    auto* label = new QLabel(parent);
    if ((item.style & SS_TYPEMASK) == SS_ICON) {
      if (item.icon) label->setPixmap(QPixmap::fromImage(platform::IconImage(item.icon(), 32)));
    } else {
      label->setText((item.style & SS_NOPREFIX) ? text : platform::StripMnemonics(text));
      // Without this Qt would guess the format, and a text that looks like markup would be shown
      // as rich text instead of character by character.
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
  }
  if (IsClass(item, "LISTBOX")) {
    auto* list = new platform::ListBoxWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy((item.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape((item.style & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
    return list;
  }
  if (IsClass(item, "COMBOBOX")) {
    auto* combo = new QComboBox(parent);
    combo->setEditable((item.style & CBS_DROPDOWN) != 0);
    combo->setInsertPolicy(QComboBox::NoInsert);  // typed text never becomes a line
    if (QLineEdit* edit = combo->lineEdit()) {
      edit->setText(QString());
      // Typing chooses no line: no line completes what is typed, and leaving
      // the field with a line's text in it does not select that line. Only a
      // choice from the list does (CBN_SELCHANGE).
      combo->setCompleter(nullptr);
      // An empty QMetaMethod matches any slot of the receiver, so this cuts the combo box's
      // internal connection without having to name it.
      QObject::disconnect(edit, QMetaMethod::fromSignal(&QLineEdit::editingFinished), combo, QMetaMethod());
    }
    return combo;
  }
  if (IsClass(item, "SysIPAddress32")) return new platform::IpAddressWidget(parent);
  return nullptr;
}

}  // namespace

// --- data exchange ---

void DDX_Control(CDataExchange* pDX, int id, CWidgetWnd& control) {
  // Each UpdateData comes through here again, in both directions; a control that is already bound
  // is left alone. An id without a widget leaves the control unbound.
  if (control.IsBound()) return;
  if (QWidget* widget = pDX->m_pDlgWnd->GetDlgItemWidget(id)) control.Attach(widget, id);
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  CDialog* dialog = pDX->m_pDlgWnd;
  const CString shown = dialog->GetDlgItemText(id);
  if (pDX->m_bSaveAndValidate) {
    value = shown;
  } else if (shown != value) {
    // Setting the text a control already shows would still move its caret
    // to the end, drop the operator's selection and repaint it: a dialog
    // that exchanges its data for every received byte would do that to the
    // edit the operator types in, many thousand times a second.
    dialog->SetDlgItemText(id, value);
  }
}

// --- paint context ---

CPaintDC::CPaintDC(CWidgetWnd* window) {
  // Qt allows a QPainter on a widget only during that widget's paint event, so one is made only
  // while the dialog reports that it is painting. Otherwise painter_ stays null and DrawIcon gives
  // FALSE.
  auto* dialog = window ? dynamic_cast<platform::DialogWidget*>(window->Widget()) : nullptr;
  if (dialog && dialog->painting) painter_ = std::make_unique<QPainter>(dialog);
}

// Defined here, where QPainter is a complete type, as deleting the painter requires.
CPaintDC::~CPaintDC() = default;

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon) {
  if (!painter_ || !icon) return FALSE;
  painter_->drawImage(x, y, platform::IconImage(icon, GetSystemMetrics(SM_CXICON)));
  return TRUE;
}

// --- the dialog ---

CDialog::CDialog(const DialogTemplate& dialogTemplate, CWnd* parent) : template_(dialogTemplate), parent_(parent) {}

CDialog::~CDialog() {
  // Comes first, so that a WindowRef held elsewhere stops giving this window before its widget is
  // taken apart.
  MarkUnreachable();
  DestroyDialogWidget();
}

BOOL CDialog::CreateWindowFromTemplate() {
  // The same object can be shown again: an earlier window goes first, and a leftover ended_ would
  // make DoModal return without showing the new one.
  DestroyDialogWidget();
  ended_ = false;
  result_ = 0;
  // The system menu belongs to the window: a new window starts from the
  // standard menu, without the items OnInitDialog gave the previous one.
  systemMenuMade_ = false;
  auto* parentWidget = dynamic_cast<CWidgetWnd*>(parent_);
  dialog_ = new platform::DialogWidget(*this, parentWidget ? parentWidget->Widget() : nullptr);
  Attach(dialog_, 0);

  const QFont font = platform::TemplateFont(template_);
  const platform::DialogBaseUnits units = platform::BaseUnitsOf(font);
  dialog_->setFont(font);
  // CustomizeWindowHint turns off Qt's default title bar buttons, so only what the template asks
  // for is added. WS_CAPTION with WS_SYSMENU gives a title, the system menu and a close button,
  // but no minimize button.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
  if (template_.style & WS_CAPTION) flags |= Qt::WindowTitleHint;
  if (template_.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (template_.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  dialog_->setWindowFlags(flags);
  dialog_->setWindowTitle(platform::ToUnicode(CString(template_.caption)));
  const QRect client = platform::DialogUnitsToPixels(units, template_.x, template_.y, template_.cx, template_.cy);
  dialog_->setFixedSize(client.size());

  std::vector<QWidget*> groupBoxes;
  for (std::size_t i = 0; i < template_.items.size(); ++i) {
    const DialogItemTemplate& item = template_.items[i];
    QWidget* widget = MakeControlWidget(item, dialog_);
    // Stored even when null, so that items[i] stays the widget of template_.items[i]. WireControl
    // and GetDlgItemWidget use one index for both lists.
    dialog_->items.push_back(widget);
    if (!widget) continue;
    QRect place = platform::DialogUnitsToPixels(units, item.x, item.y, item.cx, item.cy);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      // A combo box's template height includes its drop-down list; the field is one line high.
      const int listHeight = place.height();
      place.setHeight(combo->sizeHint().height());
      // The field takes one line of the template height and the list gets the rest: 100 pixels
      // with a 20 pixel field give 100 / 20 - 1 = 4 visible lines. The inner max prevents a
      // division by zero; the outer one keeps one line when the template height covers only the
      // field.
      combo->setMaxVisibleItems(std::max(1, listHeight / std::max(1, combo->sizeHint().height()) - 1));
    }
    widget->setGeometry(place);
    widget->setProperty("chronelId", item.id);
    platform::SetStyle(widget, item.style);
    widget->setEnabled((item.style & WS_DISABLED) == 0);
    // A control without WS_TABSTOP can still take the focus by a click, but Tab passes over it.
    widget->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    if (qobject_cast<QLabel*>(widget) || qobject_cast<QGroupBox*>(widget)) {
      widget->setFocusPolicy(Qt::NoFocus);
    }
    if (qobject_cast<QGroupBox*>(widget)) groupBoxes.push_back(widget);
    // The dialog manager sees Tab, Enter and Escape before any control does.
    widget->installEventFilter(dialog_);
    // Some controls have inner widgets that receive the keys themselves, such as the line edit of
    // an editable combo box, so the filter has to sit on those as well.
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(dialog_);
    WireControl(i);
  }
  // Group boxes frame the controls around them; they stay beneath them.
  for (QWidget* group : groupBoxes) group->lower();
  return TRUE;
}

void CDialog::WireControl(std::size_t index) {
  QWidget* widget = dialog_->items[index];
  const int id = template_.items[index].id;
  // Packs the id into the low word and the notification code into the high word, as DefWindowProc
  // unpacks them: id 1001 with code 1 gives 0x000103E9. The id is captured by value because the
  // lambda outlives this call.
  auto command = [this, id](UINT code) { SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)), 0); };
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // The signal clicked comes from the operator or from ClickButton, not from setChecked, so
    // CButton::SetCheck sends no command. With dialog_ as context object, the connection ends with
    // the window.
    QObject::connect(button, &QAbstractButton::clicked, dialog_, [this, index, command] {
      // The radio buttons are dealt with before the command goes out, so that a handler reading
      // them sees the new choice.
      if (qobject_cast<QRadioButton*>(dialog_->items[index])) OnRadioClicked(index);
      command(BN_CLICKED);
    });
  } else if (auto* list = dynamic_cast<platform::ListBoxWidget*>(widget)) {
    if (template_.items[index].style & LBS_NOTIFY) list->OnSelectionChange([command] { command(LBN_SELCHANGE); });
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    QObject::connect(combo, &QComboBox::currentIndexChanged, dialog_, [command] { command(CBN_SELCHANGE); });
  }
}

void CDialog::DestroyDialogWidget() {
  if (!dialog_) return;
  platform::DialogWidget* widget = dialog_;
  // Cleared before the widget is hidden and deleted, so that a call arriving meanwhile finds no
  // window: UpdateData, EndDialog and GetDlgItemWidget all test dialog_ first. It also makes a
  // second call harmless.
  dialog_ = nullptr;
  widget->closing = true;
  widget->hide();
  delete widget;
}

INT_PTR CDialog::DoModal() {
  if (!CreateWindowFromTemplate()) return -1;
  // FALSE from OnInitDialog means that it has placed the focus itself, which must then not be
  // moved.
  if (OnInitDialog()) SetInitialFocus();
  // OnInitDialog may already have called EndDialog. There was no loop to exit at that time, so a
  // loop started now would wait for an end that has already been given.
  if (!ended_) {
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->show();
    dialog_->activateWindow();
    QEventLoop loop;
    modalLoop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    // The loop is a local object, so EndDialog must not find a pointer to it once it has finished.
    modalLoop_ = nullptr;
  }
  DestroyDialogWidget();
  return result_;
}

BOOL CDialog::Create() {
  if (!CreateWindowFromTemplate()) return FALSE;
  if (OnInitDialog()) SetInitialFocus();
  if (!ended_) {
    dialog_->show();
    dialog_->activateWindow();
  }
  return TRUE;
}

void CDialog::DestroyWindow() { DestroyDialogWidget(); }

void CDialog::EndDialog(int result) {
  ended_ = true;
  result_ = result;
  if (dialog_) {
    // Only hides the widget, because this call may come from a signal of one of its own buttons,
    // which must survive until the handler returns. DoModal deletes it after the loop ends; a
    // dialog made with Create keeps it until DestroyWindow, a new window or the destructor.
    dialog_->closing = true;
    dialog_->hide();
  }
  if (modalLoop_) modalLoop_->exit(0);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  if (!dialog_) return FALSE;
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
  // UpdateData gives FALSE only when there is no window; nothing that DoDataExchange does changes
  // its result.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // FALSE means that no handler took the message, and the default handling follows. For a handled
  // message the answer is whatever was stored in result, or 0 when nothing was.
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

BOOL CDialog::OnWndMsg(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // OnOK and OnCancel run only for clicks. Commands with other ids or codes, such as a
      // selection change, have no default effect.
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDOK) OnOK();
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDCANCEL) OnCancel();
      return 0;
    case WM_CLOSE:
      // A dialog's default close is Cancel.
      SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of a system command for itself, so they are masked off:
      // 0xF063 is still SC_CLOSE, 0xF060.
      switch (static_cast<UINT>(wParam) & 0xFFF0) {
        case SC_MINIMIZE:
          if (dialog_) dialog_->showMinimized();
          break;
        case SC_RESTORE:
          if (dialog_) dialog_->showNormal();
          break;
        case SC_CLOSE:
          // Sent as a message instead of ending the dialog here, so that a derived dialog's own
          // WM_CLOSE handling gets its turn. By default the path goes on through WM_COMMAND with
          // IDCANCEL to OnCancel and EndDialog.
          SendMessage(WM_CLOSE, 0, 0);
          break;
        default:
          break;
      }
      return 0;
    case WM_ICONERASEBKGND:
      // Here wParam carries a QPainter pointer, which the sender must keep alive during the call;
      // with null nothing is filled.
      if (auto* painter = reinterpret_cast<QPainter*>(wParam); painter && dialog_) {
        painter->fillRect(dialog_->rect(), dialog_->palette().window());
      }
      return 1;
    case WM_PAINT: {
      CPaintDC dc(this);  // the window's background is already painted
      return 0;
    }
    default:
      (void)lParam;
      return 0;
  }
}

// Goes straight to DefWindowProc, as do the two handlers below: sending the message again could
// lead back to the same handler without end.
void CDialog::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }

void CDialog::OnClose() { DefWindowProc(WM_CLOSE, 0, 0); }

void CDialog::OnSysCommand(UINT id, LPARAM lParam) { DefWindowProc(WM_SYSCOMMAND, id, lParam); }

int CDialog::MessageBox(const char* text, const char* caption, UINT type) {
  return platform::ShowModalMessageBox(this, CString(text), caption, type);
}

CMenu* CDialog::GetSystemMenu(BOOL revert) {
  // Built at the first request for each window and then kept, so items the program appends are
  // still there at the next call.
  if (revert || !systemMenuMade_) {
    systemMenu_.RemoveAll();
    if (template_.style & WS_MINIMIZEBOX) systemMenu_.AppendMenu(MF_STRING, SC_MINIMIZE, "Mi&nimize");
    systemMenu_.AppendMenu(MF_STRING, SC_CLOSE, "&Close");
    systemMenuMade_ = true;
  }
  // Reverting gives the standard menu back and no menu to change.
  return revert ? nullptr : &systemMenu_;
}

HICON CDialog::SetIcon(HICON icon, BOOL bigIcon) {
  HICON& slot = bigIcon ? bigIcon_ : smallIcon_;
  HICON previous = slot;
  slot = icon;
  if (dialog_) {
    // One QIcon serves both sizes, so it is rebuilt from both slots whichever of them changed.
    QIcon shown = platform::ToQIcon(bigIcon_);
    for (const QImage& image : smallIcon_ ? smallIcon_->images : std::vector<QImage>{}) {
      shown.addPixmap(QPixmap::fromImage(image));
    }
    dialog_->setWindowIcon(shown);
  }
  return previous;
}

HICON CDialog::GetIcon(BOOL bigIcon) const { return bigIcon ? bigIcon_ : smallIcon_; }

BOOL CDialog::IsIconic() const { return dialog_ && dialog_->isMinimized() ? TRUE : FALSE; }

void CDialog::GetClientRect(CRect* rect) const {
  *rect = CRect{};
  if (dialog_) {
    rect->right = dialog_->width();
    rect->bottom = dialog_->height();
  }
}

QWidget* CDialog::GetDlgItemWidget(int id) const {
  if (!dialog_) return nullptr;
  // The first item with the id wins; later items that share it cannot be reached this way. The
  // result is also null for an item whose class has no widget.
  for (std::size_t i = 0; i < template_.items.size(); ++i) {
    if (template_.items[i].id == id) return dialog_->items[i];
  }
  return nullptr;
}

CString CDialog::GetDlgItemText(int id) const {
  return platform::FromUnicode(platform::WidgetText(GetDlgItemWidget(id)));
}

void CDialog::SetDlgItemText(int id, const char* text) {
  platform::SetWidgetText(GetDlgItemWidget(id), platform::ToUnicode(CString(text)));
}

void CDialog::ClickButton(int id) {
  // Takes the same path as the operator's click, including the radio handling and BN_CLICKED. Qt
  // ignores the call on a disabled button.
  if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItemWidget(id))) button->click();
}

int CDialog::GetFocusId() const {
  // Qt remembers the child that last had the focus within the window, so this also answers while
  // the window is inactive.
  return dialog_ ? platform::ControlIdOf(dialog_->focusWidget()) : 0;
}
