// SPDX-License-Identifier: MIT
// The port-name list: order by the number after "COM", runs of later calls,
// skipped values, and the index check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/comm/Registry.h"
#include "platform/core/Exceptions.h"
#include "transport/SerialPort.h"

namespace {

// Sits under the SOFTWARE\ChronelTest key that the fixture's destructor deletes; moving it
// elsewhere means changing that path too.
constexpr const char* ROOT = "SOFTWARE\\ChronelTest\\PortNames";

// Each value's data, in the order the key holds them.
using Values = std::vector<std::string>;

// Writes each string's bytes exactly as given and adds no terminator, so a case decides for itself
// whether its data ends in a NUL. The values are named v0, v1 and so on in the order given.
std::string MakeKey(const Values& values, int index) {
  const std::string path = std::string(ROOT) + "\\Key" + std::to_string(index);
  platform::registry::CreateKey(HKEY_LOCAL_MACHINE, path);
  int n = 0;
  for (const std::string& data : values) {
    std::vector<BYTE> bytes(data.begin(), data.end());
    platform::registry::SetValue(HKEY_LOCAL_MACHINE, path, "v" + std::to_string(n++), bytes, REG_SZ);
  }
  return path;
}

std::vector<std::string> ListOf(CSerialPort& port) {
  std::vector<std::string> names;
  for (int i = 0; i < port.GetComCount(); ++i) names.emplace_back(static_cast<const char*>(port.GetComI(i)));
  return names;
}

// The clean-up sits in the destructor, so it also runs when an ASSERT leaves a test early.
struct PortNames : ::testing::Test {
  ~PortNames() override { platform::registry::DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ChronelTest"); }
};

// Appending the char keeps the NUL inside the string's size: Z("COM1") holds 5 bytes, and MakeKey
// stores all 5.
std::string Z(const char* text) { return std::string(text) + '\0'; }  // a text value with its NUL

TEST_F(PortNames, CallsInsertSortedRunsAtTheFront) {
  struct Case {
    const char* what;
    std::vector<Values> calls;  // one key per RegService call
    std::vector<std::string> expected;
  };
  const std::string eighty(80, 'C');
  // Expected lists follow the number, not the text: 3, 10, 1 gives COM1, COM3, COM10, where a text
  // sort would put COM10 before COM3. Each call sorts only its own run: COM1, COM5 and then COM3,
  // COM2 gives COM2, COM3, COM1, COM5.
  const Case cases[] = {
      {"numbers, not texts", {{Z("COM3"), Z("COM10"), Z("COM1")}}, {"COM1", "COM3", "COM10"}},
      {"equal keys", {{Z("COM1"), Z("COM3"), Z("COM3")}}, {"COM1", "COM3", "COM3"}},
      {"short texts key 0", {{Z("COM1"), Z("COM")}}, {"COM", "COM1"}},
      {"a letter after COM keys 0", {{Z("COM1"), Z("COMA1")}}, {"COMA1", "COM1"}},
      {"sign and blanks", {{Z("COM2"), Z("COM -1"), Z("COM 7")}}, {"COM -1", "COM2", "COM 7"}},
      {"a later call runs in front", {{Z("COM1"), Z("COM5")}, {Z("COM3"), Z("COM2")}},
       {"COM2", "COM3", "COM1", "COM5"}},
      {"the same key twice adds it twice", {{Z("COM4")}, {Z("COM4")}}, {"COM4", "COM4"}},
      {"text ends at the first NUL", {{std::string("COM9\0junk", 9)}}, {"COM9"}},
      {"81 bytes are skipped", {{std::string(81, 'C'), Z("COM2")}}, {"COM2"}},
      {"80 bytes without NUL are taken whole", {{eighty}}, {eighty}},
      {"no values", {{}}, {}},
  };
  // Runs on across the cases, so each call reads a key of its own and finds no values left by an
  // earlier case.
  int key = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh port for each case, because the list grows with every RegService call.
    CSerialPort port;
    for (const Values& values : c.calls) EXPECT_EQ(port.RegService(HKEY_LOCAL_MACHINE, MakeKey(values, key++).c_str()), 1);
    EXPECT_EQ(ListOf(port), c.expected);
  }
}

TEST_F(PortNames, AKeyThatCannotBeOpenedGivesZeroAndLeavesTheList) {
  CSerialPort port;
  ASSERT_EQ(port.RegService(HKEY_LOCAL_MACHINE, MakeKey({Z("COM1")}, 0).c_str()), 1);
  EXPECT_EQ(port.RegService(HKEY_LOCAL_MACHINE, "SOFTWARE\\ChronelTest\\Missing"), 0);
  EXPECT_EQ(ListOf(port), std::vector<std::string>{"COM1"});
}

TEST_F(PortNames, AnIndexOutsideTheListThrowsTheExceptionAsAPointer) {
  CSerialPort port;
  // Gives whether GetComI threw, caught in the pointer form callers use.
  const auto throwsPointer = [&](int index) {
    try {
      port.GetComI(index);
    } catch (CInvalidArgException* e) {
      // MFC exceptions caught by pointer are released through their own Delete.
      e->Delete();
      return true;
    }
    return false;
  };
  EXPECT_TRUE(throwsPointer(0));
  ASSERT_EQ(port.RegService(HKEY_LOCAL_MACHINE, MakeKey({Z("COM7")}, 0).c_str()), 1);
  EXPECT_EQ(std::string(port.GetComI(0)), "COM7");
  EXPECT_TRUE(throwsPointer(-1));
  // The count is one past the last index: with COM7 alone it is 1, and only 0 is valid.
  EXPECT_TRUE(throwsPointer(port.GetComCount()));
  EXPECT_EQ(port.GetComCount(), 1);
}

}  // namespace
