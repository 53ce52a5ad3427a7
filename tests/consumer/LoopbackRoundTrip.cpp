// SPDX-License-Identifier: MIT
// One datagram through the installed library and back, on 127.0.0.1 only:
// CUDPComm sends to a plain echo socket, the echo comes back to the owner
// window as WM_UDP_RECEIVED, and the handler reads it with UDPReadBuf. A
// CSerialPort refuses a port that does not exist.
#include <QCoreApplication>
#include <QTimer>
#include <chronel/SerialPort.h>
#include <chronel/UDPComm.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

// Echoes the first datagram it receives back to its sender.
class EchoPeer {
 public:
  EchoPeer() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    const timeval patience{5, 0};  // no datagram within 5 s: give up, so the test cannot hang
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    thread_ = std::thread([this] {
      char buffer[512];
      sockaddr_in sender{};
      socklen_t senderLength = sizeof sender;
      const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
      if (n > 0) sendto(fd_, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&sender), senderLength);
    });
  }
  ~EchoPeer() {
    thread_.join();
    close(fd_);
  }
  unsigned int Port() const { return port_; }

 private:
  int fd_ = -1;
  unsigned int port_ = 0;
  std::thread thread_;
};

class OwnerWindow : public CWnd {
 public:
  CUDPComm transport;
  std::string received;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_UDP_RECEIVED) return CWnd::WindowProc(message, wParam, lParam);
    char buffer[CUDPComm::SLOT_SIZE];
    const int length = transport.UDPReadBuf(buffer, sizeof buffer);
    if (length > 0) received.assign(buffer, static_cast<size_t>(length));
    QCoreApplication::quit();
    return 1;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  EchoPeer peer;
  OwnerWindow owner;
  if (owner.transport.UDPConnect(&owner, peer.Port(), "127.0.0.1", "127.0.0.1") != 1) {
    std::fprintf(stderr, "consumer: UDPConnect failed\n");
    return 1;
  }
  char ping[] = "chronel-ping";
  owner.transport.UDPSend(ping, sizeof ping - 1);
  QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(2); });
  const int loop = QCoreApplication::exec();
  owner.transport.UDPClose();
  if (loop != 0 || owner.received != "chronel-ping") {
    std::fprintf(stderr, "consumer: no echo (loop %d, received '%s')\n", loop, owner.received.c_str());
    return 1;
  }
  std::printf("consumer: round trip through CUDPComm on 127.0.0.1:%u\n", peer.Port());

  CSerialPort serial;
  // No machine has a COM250 device: the opening fails quietly.
  if (serial.InitPort(&owner, 250, 115200, 'N', 8, 1, platform::win::EV_RXCHAR, 512, 1000) != 0) {
    std::fprintf(stderr, "consumer: a missing serial port opened\n");
    return 1;
  }
  std::printf("consumer: CSerialPort refuses a missing port\n");
  return 0;
}
