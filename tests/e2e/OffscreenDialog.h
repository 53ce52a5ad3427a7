// SPDX-License-Identifier: MIT
#pragma once
// A fixture for tests that need the real main dialog but no network: the
// dialog created offscreen, and a driver that clicks it and answers and
// records its message boxes.

#include <gtest/gtest.h>

#include <memory>

#include "dialog/ChronelDlg.h"
#include "dialog/driver/DialogDriver.h"

class OffscreenDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog.Create());
    driver = std::make_unique<dialog::driver::DialogDriver>(dialog);
  }
  void TearDown() override {
    driver.reset();
    dialog.DestroyWindow();
  }

  CChronelDlg dialog;
  std::unique_ptr<dialog::driver::DialogDriver> driver;
};
