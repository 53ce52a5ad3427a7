// SPDX-License-Identifier: MIT
#pragma once
// The Windows Sockets names the UDP transport uses, over POSIX sockets.
//
// POSIX sockets need no library start-up, so WSAStartup and WSACleanup only
// keep a count of users: every start-up is paired with one clean-up, and a
// clean-up without a start-up fails as it does on the original platform.
// inet_pton, inet_addr, inet_ntoa, htons, htonl, ntohl, sockaddr_in, socket,
// bind, setsockopt, sendto and SO_BROADCAST are the POSIX ones of the same
// name, brought in by the headers below.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "platform/core/WinIntegers.h"

namespace platform::win {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr int WSAEFAULT = 10014;
constexpr int WSAVERNOTSUPPORTED = 10092;

// The versions a start-up negotiated: low byte major, high byte minor.
struct WSADATA {
  WORD wVersion = 0;
  WORD wHighVersion = 0;
};

// How many start-ups have not been cleaned up yet.
inline std::atomic<int>& WinsockUsers() {
  static std::atomic<int> users{0};
  return users;
}

// Offers version 2.2 to any request for 2.x or later; 0 on success.
inline int WSAStartup(WORD requestedVersion, WSADATA* data) {
  if (data == nullptr) return WSAEFAULT;
  if ((requestedVersion & 0xFF) < 2) return WSAVERNOTSUPPORTED;
  data->wVersion = 0x0202;
  data->wHighVersion = 0x0202;
  ++WinsockUsers();
  return 0;
}

// Ends one start-up; SOCKET_ERROR when there is none to end.
inline int WSACleanup() {
  std::atomic<int>& users = WinsockUsers();
  int current = users.load();
  do {
    if (current <= 0) return SOCKET_ERROR;
  } while (!users.compare_exchange_weak(current, current - 1));
  return 0;
}

inline int closesocket(SOCKET socket) { return ::close(socket); }

}  // namespace platform::win
