// SPDX-License-Identifier: MIT
// Message boxes: the test hook, and the boxes shown on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/core/MessageBox.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/tests/SampleDialog.h"

namespace {

using namespace ui_testing;

// Queues a single answer for three boxes, then reads back what the recorder kept. The first box
// takes IDNO; the other two must come back as IDOK although nothing is queued for them.
TEST(MessageBoxes, TheHookSeesTextCaptionAndFlagsAndAnswers) {
  platform::MessageBoxRecorder recorder({IDNO});
  SampleDialog dialog;
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(dialog.MessageBox("Reset?", "Confirm", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(dialog.MessageBox("Done"), IDOK);
  // Code below the widget layer goes through the same presenter.
  EXPECT_EQ(platform::ShowMessageBox(nullptr, "Port error", "Application Error", MB_ICONERROR), IDOK);
  // The checks below index calls 0 to 2, so a smaller count has to stop the test here.
  ASSERT_EQ(recorder.Calls().size(), 3u);
  EXPECT_EQ(recorder.Calls()[0].text, "Reset?");
  EXPECT_EQ(recorder.Calls()[0].caption, "Confirm");
  EXPECT_EQ(recorder.Calls()[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  EXPECT_EQ(recorder.Calls()[0].owner, &dialog);
  EXPECT_EQ(recorder.Calls()[1].caption, CString(AfxGetAppName()));  // no caption: the application name
  EXPECT_EQ(recorder.Calls()[2].caption, "Application Error");
  dialog.DestroyWindow();
}

TEST(MessageBoxes, OnScreenBoxesShowTheButtonsAndDefaultTheFlagsAsk) {
  platform::InstallMessageBoxPresenter();
  struct Case {
    UINT type;
    QString defaultText;
    int answer;
  };
  const Case cases[] = {
      {MB_OK, "OK", IDOK},
      {MB_YESNO | MB_DEFBUTTON2, "&No", IDNO},
      {MB_YESNO, "&Yes", IDYES},
      {MB_OKCANCEL | MB_DEFBUTTON2, "Cancel", IDCANCEL},
  };
  for (const Case& c : cases) {
    QString seenTitle, seenDefault, seenText;
    // This must be queued before the box opens, because ShowModalMessageBox() blocks until the box
    // closes. The zero timer fires inside the box's own event loop, reads the box and clicks its
    // default button, which ends the wait.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seenTitle = box->windowTitle();
      seenText = box->text();
      seenDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
      box->defaultButton()->click();
    });
    // With MB_YESNO | MB_DEFBUTTON2 the timer clicks "&No" and the call returns IDNO. The bytes A3
    // A1 are one GBK character, the full-width exclamation mark, and the null caption must turn
    // into the application name.
    EXPECT_EQ(platform::ShowModalMessageBox(nullptr, "Connection Failed\xA3\xA1", nullptr, c.type), c.answer);
    EXPECT_EQ(seenDefault, c.defaultText);
    EXPECT_EQ(seenText, QString::fromUtf8("Connection Failed！"));
    EXPECT_EQ(seenTitle, QString::fromUtf8(AfxGetAppName()));
  }
}

}  // namespace
