// SPDX-License-Identifier: MIT
#pragma once
// Runs the chronelctl of this build as a child process, in the calling
// thread's network namespace, and keeps its exit status, standard output
// and standard error apart. Any JSON it writes (--format json, an apply
// report ending in .json) must hold to docs/chronelctl-output.schema.json.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ctltest {

struct CtlResult {
  int exitCode = -1;
  std::string out;
  std::string err;
  nlohmann::json Json() const;  // standard output parsed (null when it is no JSON)
};

// How chronelctl is started: behind a command such as setpriv (which then
// runs it), with extra environment entries ("NAME=VALUE").
struct HowToRun {
  std::vector<std::string> prefix;
  std::vector<std::string> environment;
};

// This build's chronelctl, or the one CHRONELCTL_UNDER_TEST names (to see a
// test fail on an older build).
std::string ProgramPath();

// Runs ProgramPath().
CtlResult RunCtl(const std::vector<std::string>& arguments, const HowToRun& how = {});

// In a network namespace of its own that holds only a loopback that is
// down: whatever a faulty build would send goes nowhere. For tests that
// expect nothing to be sent and run outside the lab.
HowToRun Isolated();

// As the unprivileged user nobody, with no capabilities.
HowToRun AsNobody();
// Whether nobody can run this build's chronelctl (a tree under /root is out of its reach).
bool NobodyCanRun();

// How many lines of a simulator log show `device` receiving a frame that starts with `hexPrefix`.
int Received(const std::vector<std::string>& log, const std::string& device, const std::string& hexPrefix);

}  // namespace ctltest
