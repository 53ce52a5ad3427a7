// SPDX-License-Identifier: MIT
#pragma once
// A message map: a table of entries, each binding one window message or one
// control notification to a handler of the window class T. A window's
// OnWndMsg looks its message up in the table; what the table does not
// handle goes to the base class.
//
//   using Map = MessageMap<CMyDlg>;
//   const Map::Entry CMyDlg::messageMap[] = {
//     Map::OnPaint(&CMyDlg::OnPaint),
//     Map::OnClicked(1004, &CMyDlg::OnQuery),
//   };

#include <span>
#include <variant>

#include "platform/ui/WinUser.h"

template <class T>
class MessageMap {
 public:
  using Command = void (T::*)();                     // clicks, selection changes, WM_PAINT, WM_CLOSE
  using Handler = LRESULT (T::*)(WPARAM, LPARAM);    // registered messages
  using SysCommand = void (T::*)(UINT, LPARAM);      // WM_SYSCOMMAND
  using DragIcon = HCURSOR (T::*)();                 // WM_QUERYDRAGICON

  struct Entry {
    UINT message;
    UINT code;  // WM_COMMAND entries: the notification code
    int id;     // WM_COMMAND entries: the control id
    std::variant<Command, Handler, SysCommand, DragIcon> handler;
  };

  static Entry OnSysCommand(SysCommand fn) { return {WM_SYSCOMMAND, 0, 0, fn}; }
  static Entry OnPaint(Command fn) { return {WM_PAINT, 0, 0, fn}; }
  static Entry OnQueryDragIcon(DragIcon fn) { return {WM_QUERYDRAGICON, 0, 0, fn}; }
  static Entry OnClose(Command fn) { return {WM_CLOSE, 0, 0, fn}; }
  static Entry OnMessage(UINT message, Handler fn) { return {message, 0, 0, fn}; }
  static Entry OnClicked(int id, Command fn) { return {WM_COMMAND, BN_CLICKED, id, fn}; }
  static Entry OnListSelChange(int id, Command fn) { return {WM_COMMAND, LBN_SELCHANGE, id, fn}; }
  static Entry OnComboSelChange(int id, Command fn) { return {WM_COMMAND, CBN_SELCHANGE, id, fn}; }

  // Runs the first entry that matches; gives false when none does.
  static bool Dispatch(T& window, std::span<const Entry> map, UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT* result) {
    for (const Entry& entry : map) {
      if (entry.message != message) continue;
      if (message == WM_COMMAND &&
          (LOWORD(wParam) != static_cast<WORD>(entry.id) || HIWORD(wParam) != entry.code)) {
        continue;
      }
      *result = std::visit(
          [&](auto fn) -> LRESULT {
            using Fn = decltype(fn);
            if constexpr (std::is_same_v<Fn, Command>) {
              (window.*fn)();
              return 0;
            } else if constexpr (std::is_same_v<Fn, Handler>) {
              return (window.*fn)(wParam, lParam);
            } else if constexpr (std::is_same_v<Fn, SysCommand>) {
              (window.*fn)(static_cast<UINT>(wParam), lParam);
              return 0;
            } else {
              return reinterpret_cast<LRESULT>((window.*fn)());
            }
          },
          entry.handler);
      return true;
    }
    return false;
  }
};
