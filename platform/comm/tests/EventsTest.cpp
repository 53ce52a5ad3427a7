// SPDX-License-Identifier: MIT
// Events and waits: the lowest set index wins, a set from another thread
// wakes a wait, and handles that name nothing are refused.

#include <gtest/gtest.h>

#include <thread>

#include "platform/comm/Events.h"
#include "platform/comm/LastError.h"

namespace {

// Exercises events and waits on three manual-reset events that start unset and are closed when
// each test ends. Further tests cover refused handles and the texts of error codes. Because the
// events hold their state until reset, the order of setting and waiting does not matter to the
// result.
struct ThreeEvents : ::testing::Test {
  HANDLE events[3] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr),
                      CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  ~ThreeEvents() override {
    for (HANDLE event : events) CloseHandle(event);
  }
};

TEST_F(ThreeEvents, WaitGivesTheLowestSetIndexAndLeavesEventsSet) {
  struct Case {
    bool set[3];
    DWORD expected;
  };
  const Case cases[] = {
      {{true, true, true}, WAIT_OBJECT_0},
      {{false, true, true}, WAIT_OBJECT_0 + 1},
      {{false, false, true}, WAIT_OBJECT_0 + 2},
      {{true, false, true}, WAIT_OBJECT_0},
      {{false, false, false}, WAIT_TIMEOUT},
  };
  for (const Case& c : cases) {
    // Every event is either set or reset for each case, since whatever the previous case set would
    // otherwise still be set.
    for (int i = 0; i < 3; ++i) c.set[i] ? SetEvent(events[i]) : ResetEvent(events[i]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), c.expected);
    // Manual reset: a wait does not consume the event.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), c.expected);
  }
}

TEST_F(ThreeEvents, SetFromAnotherThreadWakesAnEndlessWait) {
  // The thread may run before or after the wait begins. Both work, because a manual-reset event
  // set early is still set when the wait looks at it.
  std::thread setter([&] { SetEvent(events[2]); });
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, INFINITE), WAIT_OBJECT_0 + 2);
  setter.join();
}

TEST(Events, ClosedOrNullHandlesAreRefused) {
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // created set
  ASSERT_TRUE(CloseHandle(event));
  // The first handle was valid until the close above, so this also covers use after closing and a
  // second close.
  for (HANDLE bad : {event, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    EXPECT_FALSE(SetEvent(bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(bad));
  }
}

TEST(LastErrorText, KnownCodesAndSystemErrorsHaveTexts) {
  char* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
  // hence the cast. The call stores its own allocation there, which LocalFree must release.
  ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                           ERROR_INVALID_PARAMETER, LANG_USER_DEFAULT, reinterpret_cast<char*>(&text), 0, nullptr),
            0u);
  EXPECT_STREQ(text, "The parameter is incorrect.");
  LocalFree(text);
  // EPIPE is an errno value, so it has to be converted into an error code before it can be looked
  // up.
  ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                           platform::comm::ErrorFromErrno(EPIPE), LANG_USER_DEFAULT, reinterpret_cast<char*>(&text), 0,
                           nullptr),
            0u);
  EXPECT_STREQ(text, "Broken pipe");
  LocalFree(text);
}

}  // namespace
