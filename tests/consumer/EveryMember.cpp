// SPDX-License-Identifier: MIT
// Calls every public member of the installed classes once, from the installed
// headers alone, the way another project meets them: what the library
// exports must compile, link and behave as its headers say. The UDP side runs
// on 127.0.0.1 only; no serial device is opened (COM250 exists on no machine),
// so the serial calls show how a port that is not open answers.
#include <QCoreApplication>
#include <chronel/SerialPort.h>
#include <chronel/UDPComm.h>

#include <cstdio>
#include <cstring>

namespace {

int failures = 0;

void Expect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "consumer: %s\n", what);
  ++failures;
}

void EveryUdpMember() {
  CWnd owner;
  CUDPComm transport;
  Expect(transport.InitWinsock() == 1, "InitWinsock did not start the sockets");
  Expect(transport.UDPGetState() == 0, "a new transport is not closed");
  char none[8];
  Expect(transport.UDPSend(none, 0) == -1, "a closed transport sent");
  Expect(transport.UDPReadBuf(none, sizeof none) == 0, "a closed transport read a datagram");
  Expect(transport.UDPConnect(&owner, 9, "", "127.0.0.1") == 0, "an empty peer opened the transport");
  Expect(transport.UDPConnect(&owner, 9, "127.0.0.1", "127.0.0.1") == 1, "UDPConnect on 127.0.0.1 failed");
  Expect(transport.UDPGetState() == 1, "an opened transport is not open");
  Expect(transport.UDPReceiveBufferSize() > 0, "no receive buffer was granted");
  Expect(!transport.UDPIsDiscovery(), "a device connection counts as discovery");
  Expect(transport.UDPDroppedDatagrams() == 0, "a new opening dropped datagrams");
  Expect(transport.UDPLastSender().sin_port == 0, "a sender before any read");

  // A copy holds the settings but is closed: a socket belongs to one endpoint.
  CUDPComm copy(transport);
  Expect(copy.UDPGetState() == 0, "a copied transport is open");
  CUDPComm assigned;
  assigned = transport;
  Expect(assigned.UDPGetState() == 0, "an assigned transport is open");

  transport.UDPClose();
  transport.UDPClose();  // a second close does nothing
  Expect(transport.UDPGetState() == 0, "UDPClose left the transport open");
}

void EverySerialMember() {
  CWnd owner;
  CSerialPort port;
  Expect(port.InitPort(&owner, 250, 115200, 'N', 8, 1, platform::win::EV_RXCHAR, 512, 1000) == 0,
         "a missing serial port opened");
  Expect(port.GetComState() == 0, "a port that did not open is set");
  Expect(port.StartMonitoring() == 0, "monitoring started without a port");
  Expect(port.StopMonitoring() == 1, "StopMonitoring did not give 1");
  Expect(port.RestartMonitoring() == 1, "RestartMonitoring did not give 1");

  // With no monitoring thread every message is dropped, never blocks.
  char text[] = "$";
  const char constText[] = "$";
  unsigned char bytes[] = {0x24};
  port.WriteToPort(text);
  port.WriteToPort(constText);
  port.WriteToPort(text, 1);
  port.WriteToPort(bytes, 1);
  port.WriteToPort(constText, 1);
  Expect(port.GetRxBufData() == 0, "a byte arrived on a port that is not open");

  (void)port.GetCommEvents();
  const platform::win::DCB settings = port.GetDCB();
  (void)settings;
  (void)port.GetWriteBufferSize();

  // The port-name list: the system's serial devices, in the order of their
  // numbers; an index outside it throws the pointer form callers catch.
  Expect(port.RegService(platform::win::HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM") == 1,
         "the serial-port key did not open");
  Expect(port.RegService(platform::win::HKEY_LOCAL_MACHINE, "HARDWARE\\NO SUCH KEY") == 0, "a missing key opened");
  const int count = port.GetComCount();
  Expect(count >= 0, "a negative port count");
  if (count > 0) Expect(std::strncmp(port.GetComI(0), "COM", 3) == 0, "a port name that is not COMn");
  bool thrown = false;
  try {
    (void)port.GetComI(count);
  } catch (CInvalidArgException* error) {
    thrown = true;
    error->Delete();
  }
  Expect(thrown, "GetComI past the list did not throw CInvalidArgException*");
  port.ClosePort();
}

}  // namespace

int main(int argc, char** argv) {
  // Owner windows need the event loop's thread, as in any program using the library.
  QCoreApplication app(argc, argv);
  EveryUdpMember();
  EverySerialMember();
  if (failures != 0) return 1;
  std::printf("consumer: every public member of CUDPComm and CSerialPort answered as its header says\n");
  return 0;
}
