// SPDX-License-Identifier: MIT
#pragma once
// The application's resources: ids, the string table and the icon.

#include "platform/core/CString.h"
#include "platform/ui/WinUser.h"

constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDS_ABOUTBOX = 101;
constexpr UINT IDD_CHRONEL_DIALOG = 102;
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDM_ABOUTBOX = 0x0010;  // the system-menu command of the About item

// The text of a string resource; empty when the table has no such string.
CString LoadStringResource(UINT id);
// The icon resource at the standard icon size (32x32, with its 16x16 image); null for an unknown id.
HICON LoadIconResource(UINT id);
