// SPDX-License-Identifier: MIT
#pragma once
// The program's version block (file and product version: the project's
// version as four numbers, e.g. "2, 2, 0, 0"; language Chinese (PRC) 0x0804
// with code page 1200; and the descriptive texts), one
// "Key=Value" line each, UTF-8. The executable keeps it in its own section
// (.chronel_version) so that it can be read without running the program.

extern const char chronelVersionBlock[];
