// SPDX-License-Identifier: MIT
// The application object: it runs the main dialog modally and ends the
// program when the dialog ends, by whichever key.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/ChronelApp.h"
#include "chronel/Version.h"
#include "dialog/AboutDlg.h"
#include "dialog/ChronelDlg.h"
#include "dialog/Resource.h"
#include "platform/ui/Icon.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/TextCodec.h"
#include "platform/ui/WinApp.h"

namespace {

TEST(Application, TakesItsNameFromTheExecutable) {
  EXPECT_EQ(AfxGetApp(), &theApp);
  EXPECT_STREQ(theApp.m_pszAppName, platform::AppNameFromPath(platform::ExecutablePath()).GetString());
  EXPECT_STREQ(AfxGetAppName(), "app_tests");  // this program's file name
  EXPECT_TRUE(theApp.OnCmdMsg(ID_HELP));
  EXPECT_FALSE(theApp.OnCmdMsg(0x1234));
}

// Run as a copy under a non-ASCII name, this program must show that name as
// the caption of boxes that have none. The copy runs this same test, told
// the name to expect by the environment.
TEST(Application, CaptionOfBoxesWithoutOneIsTheExecutablesNameEvenNonAscii) {
  constexpr const char* EXPECTED = "CHRONEL_EXPECTED_APP_NAME";
  if (const char* expected = std::getenv(EXPECTED)) {
    platform::MessageBoxRecorder boxes;
    platform::ShowModalMessageBox(nullptr, "Connection Failed\xA3\xA1", nullptr, MB_OK);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(platform::ToUnicode(boxes.Calls()[0].caption).toStdString(), expected);
    return;
  }
  const std::string name = "Chronel工具";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("chronel-app-name-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path copy = folder / name;
  std::filesystem::copy_file(platform::ExecutablePath().str(), copy);
  const std::string command = std::string(EXPECTED) + "='" + name + "' LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen '" +
                              copy.string() + "' --gtest_filter='Application.CaptionOfBoxes*' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

TEST(Application, EndsWhenTheMainDialogEnds) {
  platform::MessageBoxRecorder boxes;
  // Enter in the device-address edit issues OK; Escape issues Cancel.
  for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
    bool sawDialog = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<CChronelDlg*>(theApp.m_pMainWnd);
      ASSERT_NE(dialog, nullptr);
      sawDialog = dialog->Widget()->isVisible();
      QWidget* edit = dialog->GetDlgItemWidget(IDC_DEVICE_ADDRESS);
      edit->setFocus();
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QCoreApplication::sendEvent(edit, &press);
    });
    EXPECT_EQ(theApp.InitInstance(), FALSE);
    EXPECT_TRUE(sawDialog) << key;
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
  }
  EXPECT_TRUE(boxes.Calls().empty());
}

TEST(AboutBox, HasItsTemplateAndEndsWithOk) {
  const DialogTemplate& about = AboutDialogTemplate();
  EXPECT_EQ(about.id, IDD_ABOUTBOX);
  EXPECT_STREQ(about.caption, "About CHRONEL");
  EXPECT_EQ(about.style & WS_MINIMIZEBOX, 0u);
  EXPECT_EQ(LoadStringResource(IDS_ABOUTBOX), "About Chronel(&A)...");
  EXPECT_EQ(LoadStringResource(0xE000), "");  // no title string: the name comes from the executable
  // The version line comes from the project's one version number ("2.2" of 2.2.0).
  ASSERT_GE(about.items.size(), 2u);
  EXPECT_STREQ(about.items[1].text, "Chronel v" CHRONEL_VERSION_SHORT);

  CAboutDlg box;
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(box.GetDlgItemText(IDC_STATIC), "");  // labels carry no id
    EXPECT_EQ(box.GetFocusId(), IDOK);
    box.ClickButton(IDOK);
  });
  EXPECT_EQ(box.DoModal(), IDOK);
}

TEST(Icon, HasA32And16PixelImageFromSixteenColours) {
  const HICON icon = LoadIconResource(IDR_MAINFRAME);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon, LoadIconResource(IDR_MAINFRAME));
  for (const int size : {32, 16}) {
    const QImage image = platform::IconImage(icon, size);
    EXPECT_EQ(image.size(), QSize(size, size));
    QSet<QRgb> colours;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        if (qAlpha(image.pixel(x, y)) != 0) colours.insert(image.pixel(x, y));
      }
    }
    EXPECT_LE(colours.size(), 16);
    EXPECT_GE(colours.size(), 3);
  }
}

}  // namespace
