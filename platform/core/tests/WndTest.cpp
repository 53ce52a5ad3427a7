// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/Wnd.h"
#include "platform/testing/EventLoop.h"

namespace {

// Records on which thread each message was handled.
class RecordingWnd : public CWnd {
 public:
  ~RecordingWnd() override { ReleasePendingSends(); }
  std::atomic<int> handled{0};
  std::thread::id handlerThread;
  std::atomic<bool> block{false};

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
    handlerThread = std::this_thread::get_id();
    ++handled;
    return static_cast<LRESULT>(message + wParam);
  }
};

using testing_support::PumpUntil;

// Waits, without serving any event, until a worker's send waits for `wnd`.
void WaitUntilPending(const CWnd& wnd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (wnd.PendingSendCount() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(wnd.PendingSendCount(), 1u);
}

TEST(WndTest, SendOnGuiThreadCallsDirectly) {
  RecordingWnd wnd;
  EXPECT_EQ(wnd.SendMessage(0x400, 5, 0), 0x405);
  EXPECT_EQ(wnd.handlerThread, std::this_thread::get_id());
}

TEST(WndTest, SendFromWorkerRunsOnGuiThreadAndWaits) {
  RecordingWnd wnd;
  std::atomic<LRESULT> result{-1};
  std::thread worker([&] { result = wnd.SendMessage(0x5F4, 7, 0); });
  ASSERT_TRUE(PumpUntil([&] { return result != -1; }));
  worker.join();
  EXPECT_EQ(result, 0x5F4 + 7);
  EXPECT_EQ(wnd.handlerThread, std::this_thread::get_id());
}

TEST(WndTest, ClosingTheChannelReleasesAWaitingSendAndRefusesLaterOnes) {
  RecordingWnd wnd;
  platform::SendChannel channel;
  std::atomic<int> finished{0};
  std::atomic<bool> handled{true};
  std::thread worker([&] {
    bool h = true;
    wnd.SendMessageVia(channel, 0x400, 0, 0, &h);  // nobody pumps: waits until closed
    handled = h;
    ++finished;
  });
  // Wait until the call waits, without serving it.
  WaitUntilPending(wnd);
  channel.Close();
  worker.join();
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(handled);
  testing_support::PumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(wnd.handled, 0) << "a released call must not run later";

  bool h = true;
  std::thread refused([&] { wnd.SendMessageVia(channel, 0x400, 0, 0, &h); });
  refused.join();
  EXPECT_FALSE(h);
  channel.Open();
  std::atomic<bool> done{false};
  std::thread accepted([&] { wnd.SendMessageVia(channel, 0x400, 0, 0, &h); done = true; });
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  accepted.join();
  EXPECT_TRUE(h);
}

TEST(WndTest, DestroyingTheWindowReleasesAWaitingSend) {
  auto wnd = std::make_unique<RecordingWnd>();
  RecordingWnd* target = wnd.get();  // the worker holds the window, not the owner's pointer
  std::atomic<bool> done{false};
  std::thread worker([target, &done] { target->SendMessage(0x400); done = true; });
  WaitUntilPending(*target);
  wnd.reset();
  worker.join();
  EXPECT_TRUE(done);
  testing_support::PumpFor(std::chrono::milliseconds(20));
}

}  // namespace
