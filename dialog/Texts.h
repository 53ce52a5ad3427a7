// SPDX-License-Identifier: MIT
#pragma once
// The texts the protocol handlers show. Texts are bytes in the system code
// page (GBK); the Chinese one is written byte by byte so that the source
// file's own encoding cannot change it.

namespace texts {

inline constexpr const char* CONFIGURATION_SUCCESSFUL = "Configuration Successful!";
inline constexpr const char* CONFIGURATION_FAILED = "Configuration Failed!";
// "设置成功,重启后生效!" (setting succeeded, takes effect after a restart), in GBK.
inline constexpr const char* RESTART_REQUIRED =
    "\xc9\xe8\xd6\xc3\xb3\xc9\xb9\xa6\x2c\xd6\xd8\xc6\xf4\xba\xf3\xc9\xfa\xd0\xa7\x21";

inline constexpr const char* MASK_LAST_FIELD_TOO_LARGE = "The last mask value should not more than 252!";

inline constexpr const char* FACTORY_RESET_CONFIRM = "Please Confirm to Load Factory Settings!";
inline constexpr const char* FACTORY_RESET_CAPTION = "Warning";

}  // namespace texts
