// SPDX-License-Identifier: MIT
#include "app/VersionBlock.h"

#include "chronel/Version.h"

// Read it from the file with: readelf -p .chronel_version Chronel
__attribute__((section(".chronel_version"), used)) extern const char chronelVersionBlock[] =
    "FileVersion=" CHRONEL_VERSION_COMMAS "\n"
    "ProductVersion=" CHRONEL_VERSION_COMMAS "\n"
    "Language=0x0804 (Chinese, PRC), code page 1200\n"
    "FileDescription=Chronel Microsoft 基础类应用程序\n"
    "InternalName=Chronel\n"
    "OriginalFilename=Chronel.EXE\n"
    "ProductName=Chronel 应用程序\n"
    "LegalCopyright=Copyright (C) The Chronel authors. All rights reserved.\n";
