// SPDX-License-Identifier: MIT
#include "tools/device/InterfaceAddress.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "net/LocalInterfaces.h"

namespace device {
namespace {

// Decides which addresses may be added to this machine, tests whether one is local by binding to
// it, and adds one through a netlink request. AssignAddress checks the range first, finds the
// interface that holds a neighbouring address, builds the message attribute by attribute and
// passes it to Ask for the kernel's verdict. Addresses are held in host byte order and converted
// by htonl where they enter a system structure.
constexpr protocol::Ipv4 LAB_RANGE = 0xC6120000u;  // 198.18.0.0
constexpr protocol::Ipv4 LAB_RANGE_MASK = 0xFFFE0000u;  // /15

// The index of the interface that holds `address`, or 0.
unsigned InterfaceHolding(protocol::Ipv4 address) {
  std::vector<net::LocalIpv4Address> addresses;
  int error = 0;
  // A failed listing and a name that no longer resolves both give 0, which AssignAddress reports
  // as no interface holding the address.
  if (!net::ListLocalIpv4Addresses(addresses, &error)) return 0;
  for (const net::LocalIpv4Address& a : addresses) {
    if (a.address == address) return if_nametoindex(a.interfaceName.c_str());
  }
  return 0;
}

// An RTM_NEWADDR request: the message header, the address header, then the
// local address and the address itself as attributes.
struct NewAddressRequest {
  nlmsghdr header;
  ifaddrmsg address;
  // Room for exactly two IPv4 attributes of 8 bytes each; adding a third needs a larger array.
  alignas(NLMSG_ALIGNTO) char attributes[2 * RTA_SPACE(sizeof(in_addr))];
};

// Appends at the current nlmsg_len and then advances it, so the length must already cover both
// headers: it goes from 24 to 32 to 40 bytes over the two calls.
void PutAddressAttribute(NewAddressRequest& request, unsigned short type, protocol::Ipv4 address) {
  auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
  attribute->rta_type = type;
  attribute->rta_len = RTA_LENGTH(sizeof(in_addr));
  const in_addr value{htonl(address)};
  std::memcpy(RTA_DATA(attribute), &value, sizeof value);
  request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
}

// Sends the request and reads the kernel's acknowledgement: 0 or an errno.
int Ask(const NewAddressRequest& request) {
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return errno;
  int result = 0;
  if (send(fd, &request, request.header.nlmsg_len, 0) < 0) {
    result = errno;
  } else {
    alignas(nlmsghdr) char answer[512];
    const ssize_t length = recv(fd, answer, sizeof answer, 0);
    const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
    if (length < 0) {
      result = errno;
    } else if (NLMSG_OK(reply, static_cast<unsigned>(length)) && reply->nlmsg_type == NLMSG_ERROR) {
      // With NLM_F_ACK, success also arrives as NLMSG_ERROR, carrying error 0; failures carry a
      // negative errno, hence the sign change.
      result = -static_cast<const nlmsgerr*>(NLMSG_DATA(reply))->error;
    }
  }
  close(fd);
  return result;
}

}  // namespace

bool MayAssign(protocol::Ipv4 address) { return (address & LAB_RANGE_MASK) == LAB_RANGE; }

bool IsLocalAddress(protocol::Ipv4 address) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(address);
  // Port 0 lets the system pick a free one, so a busy port does not make a local address look
  // foreign.
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
  close(fd);
  return bound;
}

posix::Status AssignAddress(protocol::Ipv4 address, protocol::Ipv4 mask, protocol::Ipv4 beside) {
  const std::string what = "cannot add " + protocol::FormatIpv4(address) + " to the interface of " + protocol::FormatIpv4(beside);
  if (!MayAssign(address)) return posix::Failed{what + ": only addresses in 198.18.0.0/15 are added"};
  const unsigned index = InterfaceHolding(beside);
  if (index == 0) return posix::Failed{what + ": no interface holds " + protocol::FormatIpv4(beside)};
  NewAddressRequest request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
  request.header.nlmsg_type = RTM_NEWADDR;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_EXCL;
  request.address.ifa_family = AF_INET;
  request.address.ifa_prefixlen = static_cast<unsigned char>(std::popcount(mask));
  request.address.ifa_scope = RT_SCOPE_UNIVERSE;
  request.address.ifa_index = index;
  PutAddressAttribute(request, IFA_LOCAL, address);
  PutAddressAttribute(request, IFA_ADDRESS, address);
  const int error = Ask(request);
  // NLM_F_EXCL makes the kernel answer EEXIST for an address already there, which counts as done.
  if (error != 0 && error != EEXIST) return posix::Failed{what + ": " + std::strerror(error)};
  return posix::Done{};
}

}  // namespace device
