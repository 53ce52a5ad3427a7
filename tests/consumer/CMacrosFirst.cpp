// SPDX-License-Identifier: MIT
// Several C libraries define TRUE and FALSE as macros (glib does so as
// below); the installed headers must still compile after them.
#define FALSE (0)
#define TRUE (!FALSE)
#include <chronel/SerialPort.h>
#include <chronel/UDPComm.h>

bool MacroTrueStillMeansTrue() { return TRUE && WM_UDP_RECEIVED != 0; }
