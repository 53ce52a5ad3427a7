// SPDX-License-Identifier: MIT
#pragma once
// Which transport command frames go out on.
enum class ConnectionMode {
  None = 0,
  Serial = 1,
  Udp = 2,
};
