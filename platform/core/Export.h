// SPDX-License-Identifier: MIT
#pragma once
// Marks the platform classes that belong to the transport library's
// interface (the owner window CWnd, the string CString) for export from the
// shared library; everything else in it is hidden.
#define CHRONEL_PLATFORM_API __attribute__((visibility("default")))
