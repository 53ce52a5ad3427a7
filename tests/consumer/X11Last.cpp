// SPDX-License-Identifier: MIT
// A program that draws with Xlib and talks to devices: X11's names last.
#include <chronel/SerialPort.h>
#include <chronel/UDPComm.h>
#include <X11/Xlib.h>
#include <X11/Xmd.h>

Status XlibBesideTransports(Window window) { return window != None && WM_SERIAL_RXCHAR != 0; }
BOOL XmdBooleanIsX11s(BYTE value) { return static_cast<BOOL>(value != 0); }
// Where the program wants the transports' own names, they are qualified.
platform::win::DWORD SerialReceiveEvent() { return platform::win::EV_RXCHAR; }
