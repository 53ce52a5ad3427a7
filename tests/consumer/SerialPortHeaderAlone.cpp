// SPDX-License-Identifier: MIT
// The installed header compiles with nothing before it.
#include <chronel/SerialPort.h>

unsigned int SerialReceiveMessage() { return WM_SERIAL_RXCHAR; }
