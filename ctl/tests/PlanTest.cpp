// SPDX-License-Identifier: MIT
// Plans as the technician writes them, and the mistakes a plan can hold.
#include <gtest/gtest.h>

#include "ctl/Plan.h"

namespace ctl {
namespace {

TEST(PlanTest, ReadsRowsByMacOrAddressWithColumnsInAnyOrder) {
  std::string error;
  const auto rows = ParsePlan(
      "# panel 3\n"
      "\n"
      "Gateway, device ,mode\r\n"
      "198.18.0.1,00:1a:2b:3c:4d:5e,DHCP\n"
      ",198.18.0.11,\n",
      &error);
  ASSERT_TRUE(rows) << error;
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].line, 4);
  EXPECT_EQ((*rows)[0].mac, (client::Mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
  EXPECT_EQ((*rows)[0].wanted.mode, client::AddressMode::Dhcp);
  EXPECT_EQ((*rows)[0].wanted.gateway, 0xC6120001u);
  EXPECT_FALSE((*rows)[0].wanted.ip);
  EXPECT_EQ((*rows)[1].address, 0xC612000Bu);
  EXPECT_TRUE((*rows)[1].wanted.Empty());
}

TEST(PlanTest, SaysWhichLineIsWrongAndWhy) {
  const struct {
    const char* plan;
    const char* error;
  } cases[] = {
      {"", "the plan is empty"},
      {"ip,mask\n", "line 1: the header names no 'device' column"},
      {"device,colour\n", "line 1: unknown column 'colour'"},
      {"device,mask\n198.18.0.10,255.255.255.253\n", "line 2: the last mask value should not be more than 252"},
      {"device,ip\n198.18.0.10,0.0.0.0\n", "line 2: the ip 0.0.0.0 is never sent"},
      {"device,ip\n198.18.0.10,198.18.0.300\n", "line 2: ip '198.18.0.300' is not a dotted IPv4 address"},
      {"device,mode\n198.18.0.10,auto\n", "line 2: mode 'auto' is not static or dhcp"},
      {"device\n00:1A:2B:3C:4D\n", "line 2: device '00:1A:2B:3C:4D' is neither a MAC nor an IPv4 address"},
      {"device,ip\n,198.18.0.12\n", "line 2: no device named"},
      {"device\n198.18.0.10,1\n", "line 2: more cells than columns"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParsePlan(c.plan, &error)) << c.plan;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.plan << " gave: " << error;
  }
}

}  // namespace
}  // namespace ctl
