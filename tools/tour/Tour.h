// SPDX-License-Identifier: MIT
#pragma once
// The scripted tour: one session through the real main dialog, step by step,
// with a screenshot of each step and a line saying what the step showed.

#include <string>

namespace tour {

struct TourOptions {
  std::string outputDir = "tour";  // where NN-step.png go
  int expectedDevices = 3;         // how many search replies to wait for
  int pickLine = 1;                // the device line chosen (0 = first)
  bool offline = false;            // no Search, no Connect: only what needs no network
};

// Runs the tour; gives 0 when every step showed what it waited for.
int RunTour(const TourOptions& options);

}  // namespace tour
