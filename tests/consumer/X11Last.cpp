// SPDX-License-Identifier: MIT
// A program that draws with Xlib and talks to devices: X11's names last.
#include <chronel/SerialPort.h>
#include <chronel/UDPComm.h>
#include <X11/Xlib.h>

Status XlibBesideTransports(Window window) { return window != None && WM_SERIAL_RXCHAR != 0; }
