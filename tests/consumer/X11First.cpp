// SPDX-License-Identifier: MIT
// A program that draws with Xlib and talks to devices: X11's names first.
// Xmd.h gives BOOL and BYTE types of its own; the transports' headers must
// neither clash with them nor make them ambiguous.
#include <X11/Xlib.h>
#include <X11/Xmd.h>
#include <chronel/SerialPort.h>
#include <chronel/UDPComm.h>

Bool TransportsBesideXlib(Display* display) { return display != nullptr && CUDPComm::SLOT_COUNT > 0; }
BOOL XmdBooleanIsX11s(BYTE value) { return static_cast<BOOL>(value != 0); }
