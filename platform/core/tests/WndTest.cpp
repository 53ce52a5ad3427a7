// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/core/Wnd.h"

namespace {

// Records how often, and on which thread, a message was handled.
class RecordingWnd : public CWnd {
 public:
  ~RecordingWnd() override { MarkUnreachable(); }
  std::atomic<int> handled{0};
  std::thread::id handlerThread;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
    handlerThread = std::this_thread::get_id();
    ++handled;
    return static_cast<LRESULT>(message + wParam);
  }
};

TEST(WndTest, SendOnGuiThreadCallsDirectly) {
  RecordingWnd wnd;
  EXPECT_EQ(wnd.SendMessage(0x400, 5, 0), 0x405);
  EXPECT_EQ(wnd.handlerThread, std::this_thread::get_id());
}

// A handler must never run on a worker's thread, where it would race the GUI.
TEST(WndTest, SendFromAnotherThreadRunsNothing) {
  RecordingWnd wnd;
  LRESULT result = -1;
  std::thread worker([&] { result = wnd.SendMessage(0x5F4, 7, 0); });
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(wnd.handled, 0);
}

TEST(WndTest, ReferenceGivesNullOnceTheWindowIsUnreachable) {
  auto wnd = std::make_unique<RecordingWnd>();
  const platform::WindowRef ref = wnd->Ref();
  EXPECT_EQ(ref.Get(), wnd.get());
  wnd.reset();
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_EQ(platform::WindowRef().Get(), nullptr);
}

}  // namespace
