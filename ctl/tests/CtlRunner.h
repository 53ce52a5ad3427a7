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

CtlResult RunCtl(const std::vector<std::string>& arguments);

// How many lines of a simulator log show `device` receiving a frame that starts with `hexPrefix`.
int Received(const std::vector<std::string>& log, const std::string& device, const std::string& hexPrefix);

}  // namespace ctltest
