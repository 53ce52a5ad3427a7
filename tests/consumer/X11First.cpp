// SPDX-License-Identifier: MIT
// A program that draws with Xlib and talks to devices: X11's names first.
#include <X11/Xlib.h>
#include <chronel/SerialPort.h>
#include <chronel/UDPComm.h>

Bool TransportsBesideXlib(Display* display) { return display != nullptr && CUDPComm::SLOT_COUNT > 0; }
