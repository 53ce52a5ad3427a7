#include "transport/SerialPort.h"

// Placeholder until the serial transport is built: no port is ever open, so
// writes go nowhere and nothing is ever received.
CSerialPort::CSerialPort() = default;
CSerialPort::~CSerialPort() = default;
void CSerialPort::WriteToPort(char*, int) {}
unsigned int CSerialPort::GetRxBufData() { return 0; }
