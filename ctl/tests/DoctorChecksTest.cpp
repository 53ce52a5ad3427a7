// SPDX-License-Identifier: MIT
// The doctor's judgements on what it read: firewall rules, reverse-path
// filtering, the receive buffer and the local subnets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/UdpLink.h"
#include "ctl/DoctorChecks.h"
#include "ctl/FirewallRules.h"

namespace ctl {
namespace {

using Kind = FirewallVerdict::Kind;

// `rules` is pasted in as it stands, so each rule brings its own tabs and newline. The forward
// chain drops whatever `policy` says, so a judge that read the wrong chain's policy would fail the
// cases with an accepting input chain.
std::string NftInput(const std::string& policy, const std::string& rules) {
  return "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter; policy " + policy +
         ";\n" + rules + "\t}\n\tchain forward {\n\t\ttype filter hook forward priority filter; policy drop;\n\t}\n}\n";
}

// What decides is whether a packet from UDP source port 23 that belongs to no established
// connection gets in. Accepting established traffic, loopback or TCP port 22 therefore leaves a
// dropping chain at RepliesDropped, while accepting source port 23 or all of `lab0` makes it Open.
// A jump to another chain gives Unsure, not a guess.
TEST(DoctorChecksTest, AnInputChainThatDropsWhatIsNotEstablishedDropsSearchReplies) {
  const struct {
    std::string ruleset;
    Kind kind;
  } cases[] = {
      {"", Kind::Open},
      {NftInput("accept", ""), Kind::Open},
      {NftInput("drop", ""), Kind::RepliesDropped},
      {NftInput("drop", "\t\tct state established,related accept\n"), Kind::RepliesDropped},
      {NftInput("drop", "\t\tct state established,related accept\n\t\tiif \"lo\" accept\n\t\ttcp dport 22 accept\n"),
       Kind::RepliesDropped},
      {NftInput("drop", "\t\tct state established,related accept\n\t\tudp sport 23 accept\n"), Kind::Open},
      {NftInput("drop", "\t\tudp dport 4000 accept\n"), Kind::RepliesDropped},
      {NftInput("drop", "\t\tiifname \"lab0\" accept\n"), Kind::Open},
      {NftInput("drop", "\t\tjump allowed\n"), Kind::Unsure},
      {NftInput("accept", "\t\tudp sport 23 drop\n"), Kind::RepliesDropped},
      // Another source port that begins with 23 is another port.
      {NftInput("drop", "\t\tudp sport 2345 accept\n"), Kind::RepliesDropped},
      {NftInput("accept", "\t\tudp sport 230 drop\n"), Kind::Open},
      {NftInput("accept", "\t\tct state established accept\n\t\tcounter drop\n"), Kind::RepliesDropped},
      // Only the chain hooked to input counts.
      {"table ip t {\n\tchain helper {\n\t\tdrop\n\t}\n\tchain input {\n\t\ttype filter hook input priority 0; policy accept;\n\t}\n}\n",
       Kind::Open},
  };
  for (const auto& c : cases) EXPECT_EQ(JudgeNftRuleset(c.ruleset, {}).kind, c.kind) << c.ruleset;
  // The chain is given as family, table and chain name, the same words that `nft insert rule`
  // takes in the fix.
  EXPECT_EQ(JudgeNftRuleset(NftInput("drop", "\t\tct state established,related accept\n"), {}).chain, "inet filter input");
  // The rule the doctor proposes is accepted as letting replies in.
  EXPECT_EQ(JudgeNftRuleset(NftInput("drop", "\t\tip saddr 198.18.0.0/24 udp sport 23 udp dport 32768-60999 accept\n"), {}).kind,
            Kind::Open);
}

// The fix admits what a search needs and no more: from port 23 of the
// devices' subnets, to the local ports a search sends from. "udp sport 23
// accept" alone let anyone reach any local UDP service by sending from 23.
TEST(DoctorChecksTest, TheFirewallFixAdmitsOnlySearchRepliesFromTheDevicesSubnets) {
  const std::vector<net::LocalIpv4Address> oneSubnet{{"lab0", 0xC6120001u, 0xFFFFFF00u}};
  const std::vector<net::LocalIpv4Address> twoSubnets{
      {"lab0", 0xC6120001u, 0xFFFFFF00u}, {"lab0", 0xC6120002u, 0xFFFFFF00u}, {"lab1", 0xC6130001u, 0xFFFF0000u}};
  const std::string nftDrops = NftInput("drop", "\t\tct state established,related accept\n");
  const std::string iptablesDrops = "*filter\n:INPUT DROP [0:0]\nCOMMIT\n";
  // With local port 0 the fix takes the port range from the text, written 32768-60999 for nft and
  // 32768:60999 for iptables. A set port, 4000, replaces the range. With no addresses and an
  // unreadable range both conditions fall away, leaving source port 23 alone.
  const struct {
    SearchReplies replies;
    const char* nft;
    const char* iptables;
  } cases[] = {
      {SearchRepliesFor(oneSubnet, 0, "32768\t60999\n"),
       "nft insert rule inet filter input ip saddr 198.18.0.0/24 udp sport 23 udp dport 32768-60999 accept",
       "iptables -I INPUT -s 198.18.0.0/24 -p udp --sport 23 --dport 32768:60999 -j ACCEPT"},
      {SearchRepliesFor(twoSubnets, 4000, "32768\t60999\n"),
       "nft insert rule inet filter input ip saddr { 198.18.0.0/24, 198.19.0.0/16 } udp sport 23 udp dport 4000 accept",
       "iptables -I INPUT -s 198.18.0.0/24,198.19.0.0/16 -p udp --sport 23 --dport 4000 -j ACCEPT"},
      {SearchRepliesFor({}, 0, "unreadable"), "nft insert rule inet filter input udp sport 23 accept",
       "iptables -I INPUT -p udp --sport 23 -j ACCEPT"},
  };
  // Both rule sets drop search replies, so each judgement has a fix to offer. The commands are
  // compared whole, including `insert` and `-I`, which put the rule at the head of the chain,
  // ahead of any rule that drops.
  for (const auto& c : cases) {
    EXPECT_EQ(JudgeNftRuleset(nftDrops, c.replies).fix, c.nft);
    EXPECT_EQ(JudgeIptablesSave(iptablesDrops, c.replies).fix, c.iptables);
  }
}

TEST(DoctorChecksTest, IptablesRulesAreJudgedAlike) {
  // Here too FORWARD drops and OUTPUT accepts, so only the INPUT policy and the `-A INPUT` rules
  // may settle the verdict.
  const std::string head = "*filter\n:INPUT DROP [0:0]\n:FORWARD DROP [0:0]\n:OUTPUT ACCEPT [0:0]\n";
  const struct {
    std::string rules;
    Kind kind;
  } cases[] = {
      {"*filter\n:INPUT ACCEPT [0:0]\nCOMMIT\n", Kind::Open},
      {head + "-A INPUT -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT\n-A INPUT -i lo -j ACCEPT\nCOMMIT\n",
       Kind::RepliesDropped},
      {head + "-A INPUT -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT\n-A INPUT -p udp -m udp --sport 23 -j ACCEPT\nCOMMIT\n",
       Kind::Open},
      {"*filter\n:INPUT ACCEPT [0:0]\n-A INPUT -p udp -m udp --sport 23 -j DROP\nCOMMIT\n", Kind::RepliesDropped},
      {head + "-A INPUT -p udp -m udp --sport 2345 -j ACCEPT\nCOMMIT\n", Kind::RepliesDropped},
      {head + "-A INPUT -j ufw-before-input\nCOMMIT\n", Kind::Unsure},
  };
  for (const auto& c : cases) EXPECT_EQ(JudgeIptablesSave(c.rules, {}).kind, c.kind) << c.rules;
}

// Linux applies the larger of the two values, where 0 is off, 1 strict and 2 loose, and only a
// result of 1 is a problem. So all=1 with own=2 gives 2 and is ok, while all=0 with own=1 gives 1
// and is not.
TEST(DoctorChecksTest, TheStricterOfAllAndTheInterfacesOwnReversePathFilterCounts) {
  const struct {
    int all, own;
    const char* status;
  } cases[] = {
      {0, 0, "ok"}, {2, 0, "ok"}, {0, 2, "ok"}, {0, 1, "problem"}, {1, 0, "problem"}, {1, 2, "ok"}, {2, 1, "ok"},
  };
  for (const auto& c : cases) {
    const Check check = ReversePathCheck(c.all, {{"lab0", c.own}});
    EXPECT_EQ(check.status, c.status) << c.all << " " << c.own;
  }
  EXPECT_THAT(ReversePathCheck(0, {{"lab0", 1}}).detail,
              testing::HasSubstr("sysctl -w net.ipv4.conf.all.rp_filter=2 net.ipv4.conf.lab0.rp_filter=2"));
}

// Two thresholds are at work: the wanted size is ok, half of it only a warning, and 208 KiB
// (212992 bytes) a problem whose detail carries the sysctl command.
TEST(DoctorChecksTest, AReceiveBufferFarBelowWhatASearchNeedsIsAProblem) {
  EXPECT_EQ(ReceiveBufferCheck(client::WANTED_RECEIVE_BUFFER).status, "ok");
  EXPECT_EQ(ReceiveBufferCheck(client::WANTED_RECEIVE_BUFFER / 2).status, "warning");
  const Check capped = ReceiveBufferCheck(208 * 1024);
  EXPECT_EQ(capped.status, "problem");
  EXPECT_THAT(capped.detail, testing::HasSubstr("sysctl -w net.core.rmem_max="));
}

TEST(DoctorChecksTest, TwoInterfacesOnOneSubnetAreAProblem) {
  const std::uint32_t mask24 = 0xFFFFFF00u;
  // Two addresses in one subnet are fine as long as the same interface holds both.
  EXPECT_EQ(SubnetsCheck({{"lab0", 0xC6120001u, mask24}, {"lab0", 0xC6120002u, mask24}}).status, "ok");
  EXPECT_EQ(SubnetsCheck({{"lab0", 0xC6120001u, mask24}, {"lab1", 0xC6130001u, mask24}}).status, "ok");
  // A /32 mask covers a single host, so equal addresses on two interfaces do not count as a shared
  // subnet.
  EXPECT_EQ(SubnetsCheck({{"a", 0xC6120001u, 0xFFFFFFFFu}, {"b", 0xC6120001u, 0xFFFFFFFFu}}).status, "ok");
  const Check shared = SubnetsCheck({{"lab0", 0xC6120001u, mask24}, {"lab1", 0xC6120002u, 0xFFFF0000u}, {"dummy0", 0xC6120063u, mask24}});
  EXPECT_EQ(shared.status, "problem");
  EXPECT_THAT(shared.detail, testing::HasSubstr("lab0 and dummy0 are both on 198.18.0.0/24"));
}

}  // namespace
}  // namespace ctl
