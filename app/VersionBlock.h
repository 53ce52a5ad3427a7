#pragma once
// The program's version block (file and product version 2.1.0.1, language
// Chinese (PRC) 0x0804 with code page 1200, and the descriptive texts), one
// "Key=Value" line each, UTF-8. The executable keeps it in its own section
// (.chronel_version) so that it can be read without running the program.

extern const char chronelVersionBlock[];
