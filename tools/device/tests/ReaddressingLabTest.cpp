// SPDX-License-Identifier: MIT
// A lab re-addressed as a technician would do it: a plan moves 200 devices
// by MAC to a new subnet, the devices restart, and a search finds each one
// on its new address, with the mask and gateway it was given.
#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <thread>

#include "ctl/testing/CtlRunner.h"
#include "tests/lab/LabNetwork.h"

namespace {

constexpr int DEVICES = 200;  // 198.18.0.10 to 198.18.0.209, /24

std::string Mac(int index) {
  char text[18];
  std::snprintf(text, sizeof text, "02:00:C6:12:00:%02X", 10 + index);
  return text;
}

std::string NewAddress(int index) { return "198.18.1." + std::to_string(10 + index); }

int RestartLines(const std::string& logPath) {
  std::ifstream in(logPath);
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line.find(" restart ") != std::string::npos;
  return count;
}

TEST(SimulatorReaddressingLabTest, APlanMovesTwoHundredDevicesAndASearchFindsThemThere) {
  lab::LabNetwork lab(DEVICES);
  CHRONEL_REQUIRE_LAB(lab);
  // Started here rather than by the lab, to be sent SIGHUP; it adds each new
  // address to the device side's link, as a device on the segment would
  // take it.
  const std::string logPath = testing::TempDir() + "/readdressing-" + lab.Name() + ".log";
  lab::ChildProcess simulator;
  std::string error, line;
  ASSERT_TRUE(simulator.Start({"ip", "netns", "exec", lab.DeviceNamespace(), lab::SimulatorPath(), "--devices",
                               lab::DeviceAddress(0) + "-" + lab::DeviceAddress(DEVICES - 1), "--assign-addresses",
                               "--log", logPath},
                              &error))
      << error;
  ASSERT_TRUE(simulator.ReadLine(&line, std::chrono::seconds(10)));
  ASSERT_NE(line.find("listening on"), std::string::npos) << line;
  const lab::NamespaceScope inHost = lab.EnterHost(&error);
  ASSERT_TRUE(inHost.Entered()) << error;

  // Into 198.18.0.0/23, beside the /24 the host is on: its new addresses
  // are in 198.18.1.x, its gateway the host.
  const std::string plan = testing::TempDir() + "/readdressing-plan.csv";
  {
    std::ofstream out(plan);
    out << "device,ip,mask,gateway\n";
    for (int i = 0; i < DEVICES; ++i) out << Mac(i) << "," << NewAddress(i) << ",255.255.254.0,198.18.0.1\n";
  }
  const auto applied = ctltest::RunCtl({"apply", plan, "--wait", "1000", "--format", "json"});
  ASSERT_EQ(applied.exitCode, 0) << applied.err << applied.out;
  for (const auto& row : applied.Json()) EXPECT_EQ(row["result"], "done") << row.dump();

  kill(simulator.Pid(), SIGHUP);
  for (int tries = 0; tries < 100 && RestartLines(logPath) < DEVICES; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(RestartLines(logPath), DEVICES);

  const auto found = ctltest::RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "1000", "--expect",
                                      std::to_string(DEVICES), "--details", "--format", "json"});
  EXPECT_EQ(found.exitCode, 0) << found.err;
  std::map<std::string, std::string> byMac;
  for (const auto& row : found.Json()) {
    byMac[row["mac"]] = row["source"].get<std::string>() + " " + row["ip"].get<std::string>() + " " +
                        row["mask"].get<std::string>() + " " + row["gateway"].get<std::string>();
  }
  ASSERT_EQ(byMac.size(), static_cast<std::size_t>(DEVICES)) << found.out;
  for (int i = 0; i < DEVICES; ++i) {
    EXPECT_EQ(byMac[Mac(i)], NewAddress(i) + " " + NewAddress(i) + " 255.255.254.0 198.18.0.1") << Mac(i);
  }
  EXPECT_EQ(simulator.Stop(), 0);
  std::remove(logPath.c_str());
}

}  // namespace
