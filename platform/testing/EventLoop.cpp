// SPDX-License-Identifier: MIT
#include "platform/testing/EventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <thread>

namespace testing_support {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // The condition is asked once more at the deadline, since it may have come true after the loop
    // tested it.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void PumpFor(std::chrono::milliseconds duration) {
  // This condition never holds, so only the timeout ends the pumping.
  PumpUntil([] { return false; }, duration);
}

}  // namespace testing_support
