// SPDX-License-Identifier: MIT
#pragma once
// The standard controls of a dialog template, each a CWidgetWnd over a Qt
// widget that the dialog created from the template:
//   CButton        "BUTTON" push buttons, radio buttons, check boxes, and the
//                  feature button "MfcButton"
//   CEdit          "EDIT"
//   CListBox       "LISTBOX"; with LBS_SORT new lines go in text order
//   CComboBox      "COMBOBOX" with an edit field; with CBS_SORT, sorted
//   CIPAddressCtrl "SysIPAddress32": four fields of 0..255, a blank field reads as 0
//   CStatic        "STATIC" labels and icons
//
// Sorted lists order their lines by comparing the texts' bytes (GBK) as
// unsigned values, shorter text first on a common prefix; a new line goes
// after the lines equal to it. For address texts this is plain character
// order: '.' sorts before the digits, so "192.168.0.100" < "192.168.0.20".
// Programmatic changes (AddString, SetCurSel, ResetContent) send no
// notification; only the operator's choice does, as with the platform.

#include "platform/ui/WidgetWnd.h"

class CButton : public CWidgetWnd {
 public:
  void SetCheck(int state);  // BST_CHECKED or BST_UNCHECKED; other radios are left alone
  int GetCheck() const;
};

class CEdit : public CWidgetWnd {
 public:
  void SetReadOnly(BOOL readOnly = TRUE);
};

class CStatic : public CWidgetWnd {};

class CListBox : public CWidgetWnd {
 public:
  int AddString(const char* text);  // gives the line's index
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;  // LB_ERR when no line is selected
  int SetCurSel(int index);  // -1 clears the selection; gives LB_ERR for an index outside the list
  int GetText(int index, CString& text) const;  // gives the text's length or LB_ERR
  CString GetText(int index) const;

  void Attach(QWidget* widget, int controlId) override;

 private:
  bool sorted_ = false;  // LBS_SORT, read once at binding rather than at every line
};

class CComboBox : public CWidgetWnd {
 public:
  int AddString(const char* text);  // gives the line's index
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;  // CB_ERR when no line is selected
  int SetCurSel(int index);  // also puts the line's text into the edit field
  void GetLBText(int index, CString& text) const;
  CString GetLBText(int index) const;
};

class CIPAddressCtrl : public CWidgetWnd {
 public:
  // The first field from the most significant byte.
  void SetAddress(DWORD address);
  void SetAddress(BYTE field0, BYTE field1, BYTE field2, BYTE field3);
  // Gives the number of fields that are not blank; blank fields read as 0.
  int GetAddress(DWORD& address) const;
  void ClearAddress();
  BOOL IsBlank() const;
};

// Sorting as the sorted controls do it: byte-wise, unsigned.
int CompareTextBytes(const CString& a, const CString& b);
