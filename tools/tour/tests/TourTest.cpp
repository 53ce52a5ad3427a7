// SPDX-License-Identifier: MIT
// chronel-tour as a program. It presses Search and Connect only inside the
// lab network; anywhere else it refuses. "Anywhere else" is tried in a new,
// empty network namespace, so that even a tour that wrongly went ahead could
// send nothing beyond it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/lab/LabNetwork.h"
#include "tests/lab/Process.h"

namespace {

std::filesystem::path FreshFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::vector<std::string> Screenshots(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Tour, RefusesTheNetworkStepsOutsideTheLab) {
  const std::filesystem::path out = FreshFolder("chronel-tour-refused");
  // A network namespace of its own with only loopback: not the lab. (The
  // namespace this test was started in is not tried: it may be a real
  // network.)
  const lab::CommandResult isolated = lab::RunCommand({"unshare", "--net", "true"});
  if (isolated.exitCode != 0) GTEST_SKIP() << "no new network namespace (root needed): " << isolated.output;

  const lab::CommandResult refused =
      lab::RunCommand({"unshare", "--net", "env", "QT_QPA_PLATFORM=offscreen", CHRONEL_TOUR_PATH, "--out", out});
  EXPECT_EQ(refused.exitCode, 3) << refused.output;
  EXPECT_NE(refused.output.find("not inside the lab network"), std::string::npos) << refused.output;
  EXPECT_TRUE(Screenshots(out).empty());  // not a step was run

  // Offline it runs there, without Search or Connect.
  const lab::CommandResult offline = lab::RunCommand(
      {"unshare", "--net", "env", "QT_QPA_PLATFORM=offscreen", CHRONEL_TOUR_PATH, "--offline", "--out", out});
  EXPECT_EQ(offline.exitCode, 0) << offline.output;
  EXPECT_EQ(Screenshots(out), (std::vector<std::string>{"01-start.png", "02-refresh.png", "03-clear.png"}));
  std::filesystem::remove_all(out);
}

TEST(Tour, RunsEveryStepInsideTheLab) {
  lab::LabNetwork network(3);
  CHRONEL_REQUIRE_LAB(network);
  ASSERT_TRUE(network.StartSimulator()) << network.Error();
  const std::filesystem::path out = FreshFolder("chronel-tour-lab");

  const lab::CommandResult tour = lab::RunCommand({"ip", "netns", "exec", network.HostNamespace(), "env",
                                                   "QT_QPA_PLATFORM=offscreen", CHRONEL_TOUR_PATH, "--out", out});
  EXPECT_EQ(tour.exitCode, 0) << tour.output;
  EXPECT_NE(tour.output.find("03 search             devices: 198.18.0.10, 198.18.0.11, 198.18.0.12"),
            std::string::npos)
      << tour.output;
  EXPECT_EQ(Screenshots(out).size(), 14u) << tour.output;
  std::filesystem::remove_all(out);
}

}  // namespace
