// SPDX-License-Identifier: MIT
// The installed header compiles with nothing before it.
#include <chronel/UDPComm.h>

int UdpCommSlotSize() { return CUDPComm::SLOT_SIZE; }
