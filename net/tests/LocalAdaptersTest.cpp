// SPDX-License-Identifier: MIT
#include "net/LocalAdapters.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <string>

namespace {

// An interface list built by hand, in the layout getifaddrs gives: one entry
// per (interface, address), linked in the order the entries were added.
class FakeInterfaceList {
 public:
  // The entry's address points straight at the stored sockaddr_ll. The deques make that possible:
  // appending to a deque never moves its existing elements, so pointers taken by earlier calls
  // hold while more entries are added. A vector could reallocate and leave them dangling.
  FakeInterfaceList& Link(const char* name, std::array<unsigned char, 6> mac,
                          unsigned short hardwareType = ARPHRD_ETHER, unsigned flags = IFF_UP) {
    auto& link = links_.emplace_back();
    link.sll_family = AF_PACKET;
    link.sll_hatype = hardwareType;
    link.sll_halen = 6;
    std::memcpy(link.sll_addr, mac.data(), mac.size());
    return Add(name, reinterpret_cast<sockaddr*>(&link), flags);
  }
  FakeInterfaceList& Ipv4(const char* name, const char* text, unsigned flags = IFF_UP) {
    auto& address = ipv4_.emplace_back();
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    return Add(name, reinterpret_cast<sockaddr*>(&address), flags);
  }
  FakeInterfaceList& Ipv6(const char* name, const char* text) {
    auto& address = ipv6_.emplace_back();
    address.sin6_family = AF_INET6;
    inet_pton(AF_INET6, text, &address.sin6_addr);
    return Add(name, reinterpret_cast<sockaddr*>(&address), IFF_UP);
  }
  // getifaddrs may report an interface with a null ifa_addr, so this entry checks that the listing
  // tests the pointer before it reads an address family.
  FakeInterfaceList& WithoutAddress(const char* name) { return Add(name, nullptr, IFF_UP); }

  // Makes the next enumeration fail with this errno.
  void FailWith(int code) { failure_ = code; }

  // Both callbacks capture this list by pointer, so it must outlive the returned source and must
  // not be moved while the source is in use.
  net::InterfaceListSource Source() {
    return {[this](ifaddrs** out) {
              if (failure_ != 0) {
                // Mimics getifaddrs: the reason goes to errno, the result is -1 and `out` stays
                // unwritten. Returning here also keeps handedOut_ unchanged, so a failed
                // enumeration expects no release.
                errno = failure_;
                return -1;
              }
              // Linking waits until enumeration, when the entries are complete. Writing the bound
              // as i + 1 < size avoids the unsigned wrap that size - 1 would give on an empty
              // list. With three entries, 0 points to 1 and 1 to 2, while the last keeps the null
              // ifa_next it was created with.
              for (std::size_t i = 0; i + 1 < entries_.size(); ++i) entries_[i].ifa_next = &entries_[i + 1];
              *out = entries_.empty() ? nullptr : &entries_.front();
              ++handedOut_;
              return 0;
            },
            [this](ifaddrs*) { ++released_; }};
  }

  int handedOut() const { return handedOut_; }
  int released() const { return released_; }

 private:
  FakeInterfaceList& Add(const char* name, sockaddr* address, unsigned flags) {
    auto& entry = entries_.emplace_back();
    // ifa_name is a plain char pointer, so the text needs an owner that lives as long as the
    // entry. names_ holds one string per entry, and as a deque it keeps even short strings, whose
    // characters may sit inside the string object, at a fixed address.
    entry.ifa_name = const_cast<char*>(names_.emplace_back(name).c_str());
    entry.ifa_flags = flags;
    entry.ifa_addr = address;
    return *this;
  }

  std::deque<ifaddrs> entries_;
  std::deque<std::string> names_;
  std::deque<sockaddr_ll> links_;
  std::deque<sockaddr_in> ipv4_;
  std::deque<sockaddr_in6> ipv6_;
  int failure_ = 0;
  // Counts successful enumerations only; compared with released_, it shows whether each list
  // handed out was given back once.
  int handedOut_ = 0;
  int released_ = 0;
};

// The leading zero byte and the hex letters show in the expected text "00-1a-2b-3c-4d-5e" that
// bytes are padded to two digits and written in lower case.
constexpr std::array<unsigned char, 6> MAC_A{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
constexpr std::array<unsigned char, 6> MAC_B{0xF0, 0xDE, 0xAD, 0xBE, 0xEF, 0xFF};

std::vector<std::string> Texts(const std::vector<CString>& texts) {
  std::vector<std::string> out;
  for (const CString& t : texts) out.push_back(t.str());
  return out;
}

TEST(ListLocalAdapters, BuildsOneRecordPerInterfaceFromItsEntries) {
  // The system lists all link entries first, then the IPv4 and IPv6 entries.
  FakeInterfaceList list;
  // Seven entries name three interfaces. The loopback flag removes lo, so two records remain, in
  // the order in which their names first appear.
  list.Link("lo", {}, ARPHRD_LOOPBACK, IFF_UP | IFF_LOOPBACK)
      .Link("eth0", MAC_A)
      .Link("eth1", MAC_B)
      .Ipv4("lo", "127.0.0.1", IFF_UP | IFF_LOOPBACK)
      .Ipv4("eth0", "198.18.0.10")
      .Ipv4("eth0", "198.19.0.5")
      .Ipv6("eth1", "fe80::1");

  std::vector<AdapterInfo> adapters;
  ASSERT_EQ(net::ListLocalAdapters(adapters, list.Source()), 0);

  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(adapters[0].adapterName, "eth0");
  // Both IPv4 entries of eth0 land in one record, in list order, although they come after the link
  // entry of eth1.
  EXPECT_EQ(Texts(adapters[0].ipAddresses), (std::vector<std::string>{"198.18.0.10", "198.19.0.5"}));
  EXPECT_EQ(adapters[0].macAddress, "00-1a-2b-3c-4d-5e");
  EXPECT_EQ(adapters[0].adapterType, 6u);
  EXPECT_EQ(adapters[1].adapterName, "eth1");
  EXPECT_EQ(Texts(adapters[1].ipAddresses), (std::vector<std::string>{"0.0.0.0"}));
  EXPECT_EQ(adapters[1].macAddress, "f0-de-ad-be-ef-ff");
  EXPECT_EQ(list.released(), list.handedOut());
}

TEST(ListLocalAdapters, InterfaceWithoutLinkEntryOrAddressStillCounts) {
  // A tunnel has no hardware address; some interfaces appear without any address.
  FakeInterfaceList list;
  list.WithoutAddress("tun0").Ipv4("wg0", "198.18.3.1").Ipv4("wg0", "198.18.3.1");

  std::vector<AdapterInfo> adapters;
  ASSERT_EQ(net::ListLocalAdapters(adapters, list.Source()), 0);
  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(Texts(adapters[0].ipAddresses), (std::vector<std::string>{"0.0.0.0"}));
  EXPECT_EQ(adapters[0].macAddress, "00-00-00-00-00-00");
  // Without a link entry there is no hardware type to translate, so the type stays at the fallback
  // 1 and the hardware address at zeros.
  EXPECT_EQ(adapters[0].adapterType, 1u);
  // Addresses are neither filtered nor merged.
  EXPECT_EQ(Texts(adapters[1].ipAddresses), (std::vector<std::string>{"198.18.3.1", "198.18.3.1"}));
}

TEST(ListLocalAdapters, LabelledAddressesBelongToTheirInterfacesRecord) {
  // The system lists an address given a label ("ip addr add ... label
  // eth0:1") under the label; its record is still the interface's.
  const struct {
    const char* what;
    std::function<void(FakeInterfaceList&)> entries;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> addresses;
  } cases[] = {
      {"the interface's only address is labelled",
       [](FakeInterfaceList& l) { l.Link("eth0", MAC_A).Ipv4("eth0:1", "198.18.0.1"); },
       {"eth0"},
       {{"198.18.0.1"}}},
      {"a labelled address beside the interface's own, and a second interface",
       [](FakeInterfaceList& l) {
         // The part before the colon selects the record: "eth0:lab" joins eth0 behind its own
         // address, and "eth1:9" goes to eth1. A label need not be a number.
         l.Link("eth0", MAC_A).Link("eth1", MAC_B).Ipv4("eth0", "198.18.0.1").Ipv4("eth0:lab", "198.18.0.2")
             .Ipv4("eth1:9", "198.19.0.1");
       },
       {"eth0", "eth1"},
       {{"198.18.0.1", "198.18.0.2"}, {"198.19.0.1"}}},
      {"two labels of one interface without a link entry",
       [](FakeInterfaceList& l) { l.Ipv4("tun0:a", "198.18.5.1").Ipv4("tun0:b", "198.18.5.2"); },
       {"tun0"},
       {{"198.18.5.1", "198.18.5.2"}}},
      {"a labelled loopback address is loopback too",
       [](FakeInterfaceList& l) {
         // The labelled loopback entry sits between two eth0 entries, so a record made for "lo:1"
         // or "lo" would show up as an extra name.
         l.Link("eth0", MAC_A).Ipv4("lo:1", "127.0.0.2", IFF_UP | IFF_LOOPBACK).Ipv4("eth0", "198.18.0.1");
       },
       {"eth0"},
       {{"198.18.0.1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeInterfaceList list;
    c.entries(list);
    std::vector<AdapterInfo> adapters;
    // A failed ASSERT leaves the whole test, so later cases do not run; the trace above tells
    // which case it was.
    ASSERT_EQ(net::ListLocalAdapters(adapters, list.Source()), 0);
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> addresses;
    for (const AdapterInfo& adapter : adapters) {
      names.push_back(adapter.adapterName.str());
      addresses.push_back(Texts(adapter.ipAddresses));
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(addresses, c.addresses);
  }
}

// Each case lists one interface that differs only in hardware type. InfiniBand stands for the
// types without a kind of their own, which give 1, the same value as a missing link entry.
TEST(ListLocalAdapters, KindOfAdapterFollowsTheHardwareType) {
  const struct {
    unsigned short hardwareType;
    DWORD expected;
  } cases[] = {
      {ARPHRD_ETHER, 6}, {ARPHRD_PPP, 23}, {ARPHRD_IEEE80211_RADIOTAP, 71},
      {ARPHRD_NONE, 131}, {ARPHRD_INFINIBAND, 1},
  };
  for (const auto& c : cases) {
    FakeInterfaceList list;
    list.Link("if0", MAC_A, c.hardwareType);
    std::vector<AdapterInfo> adapters;
    ASSERT_EQ(net::ListLocalAdapters(adapters, list.Source()), 0);
    // at() throws on an empty list, which fails the test cleanly where [0] would be undefined
    // behaviour.
    EXPECT_EQ(adapters.at(0).adapterType, c.expected) << "hardware type " << c.hardwareType;
  }
}

TEST(ListLocalAdapters, AppendsBehindWhatTheListHeld) {
  FakeInterfaceList list;
  list.Link("eth0", MAC_A).Ipv4("eth0", "198.18.0.1");
  std::vector<AdapterInfo> adapters(1);
  adapters[0].adapterName = "kept";

  ASSERT_EQ(net::ListLocalAdapters(adapters, list.Source()), 0);
  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(adapters[0].adapterName, "kept");
  EXPECT_EQ(adapters[1].adapterName, "eth0");
}

// The result separates lack of memory (-1) from other failures (1). A list with only loopback
// counts as a failure too, although the enumeration succeeds; it is reported as ENODEV, 19 on
// Linux, as EACCES is 13.
TEST(ListLocalAdapters, FailuresAppendNothingAndSayWhyOnStandardOutput) {
  const struct {
    const char* what;
    int failure;  // errno of the enumeration, 0 = it succeeds with only loopback
    int result;
    const char* diagnostic;
  } cases[] = {
      {"no memory", ENOMEM, -1, "Error allocating memory needed to call getifaddrs\n"},
      {"enumeration error", EACCES, 1, "getifaddrs failed with error: 13\n"},
      {"no adapter but loopback", 0, 1, "getifaddrs failed with error: 19\n"},
  };
  for (const auto& c : cases) {
    FakeInterfaceList list;
    list.Link("lo", {}, ARPHRD_LOOPBACK, IFF_UP | IFF_LOOPBACK).Ipv4("lo", "127.0.0.1", IFF_LOOPBACK);
    list.FailWith(c.failure);
    // Starts with one record, so a size of 1 afterwards proves that nothing was appended or
    // removed.
    std::vector<AdapterInfo> adapters(1);

    testing::internal::CaptureStdout();
    const int result = net::ListLocalAdapters(adapters, list.Source());
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(printed, c.diagnostic) << c.what;
    EXPECT_EQ(adapters.size(), 1u) << c.what;
    // A failed enumeration must release nothing (0 and 0); the loopback-only case must still
    // release the list it was given (1 and 1).
    EXPECT_EQ(list.released(), list.handedOut()) << c.what;

    // The same listing for a program whose standard output holds only results.
    int error = 0;
    testing::internal::CaptureStdout();
    const net::AdapterListing listing = net::CollectLocalAdapters(adapters, list.Source(), &error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
    EXPECT_EQ(listing, c.result < 0 ? net::AdapterListing::OutOfMemory : net::AdapterListing::Failed) << c.what;
    // In the loopback-only case no system call failed, so the expected code is ENODEV and not the
    // 0 of the table.
    EXPECT_EQ(error, c.failure == 0 ? ENODEV : c.failure) << c.what;
  }
}

TEST(ListLocalAdapters, RealSystemGivesWellFormedRecords) {
  std::vector<AdapterInfo> adapters;
  testing::internal::CaptureStdout();
  const int result = ListLocalAdapters(adapters);
  // Ends the capture and drops the text, since a machine with only loopback prints a diagnostic
  // here.
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(result == 0 || result == 1) << result;  // 1: a machine (or namespace) with only loopback
  for (const AdapterInfo& adapter : adapters) {
    EXPECT_NE(adapter.adapterName, "lo");
    EXPECT_FALSE(adapter.ipAddresses.empty());
    // Six bytes of two digits and five separators: 12 + 5 = 17.
    EXPECT_EQ(adapter.macAddress.GetLength(), 17);
    for (const CString& text : adapter.ipAddresses) {
      in_addr parsed{};
      EXPECT_EQ(inet_pton(AF_INET, text, &parsed), 1) << text.str();
    }
  }
}

}  // namespace
