#include "transport/UDPComm.h"

// Placeholder until the UDP transport is built: never opens.
CUDPComm::CUDPComm() = default;
CUDPComm::~CUDPComm() = default;
CUDPComm::CUDPComm(const CUDPComm&) {}
CUDPComm& CUDPComm::operator=(const CUDPComm&) { return *this; }
int CUDPComm::InitWinsock() { return 1; }
int CUDPComm::UDPConnect(CWnd*, unsigned int, CString, CString) { return 0; }
void CUDPComm::UDPClose() {}
int CUDPComm::UDPGetState() { return 0; }
int CUDPComm::UDPSend(char*, int) { return -1; }
int CUDPComm::UDPReadBuf(char*, int) { return 0; }
unsigned int CUDPComm::UDPRecThread(void*) { return 0; }
