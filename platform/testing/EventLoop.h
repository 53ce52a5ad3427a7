// SPDX-License-Identifier: MIT
#pragma once
// Helpers for tests that need the GUI thread's event loop to run while a
// worker hands messages to a window.

#include <chrono>
#include <functional>

namespace testing_support {

// Processes GUI events until `done` holds or `timeout` passes; gives `done()`.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// Processes GUI events for the given time.
void PumpFor(std::chrono::milliseconds duration);

}  // namespace testing_support
