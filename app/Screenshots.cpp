// SPDX-License-Identifier: MIT
// Renders the main dialog and the About box offscreen, exactly as the program
// builds them, and saves them as dialog.png and about.png in the folder given.
// Nothing is pressed: no packet leaves the machine.
#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <cstdio>

#include "app/CommandLine.h"
#include "dialog/AboutDlg.h"
#include "dialog/ChronelDlg.h"
#include "platform/ui/MessageBoxes.h"

namespace {

bool Save(CDialog& dialog, const QString& path) {
  QApplication::processEvents();
  const bool saved = dialog.Widget() && dialog.Widget()->grab().save(path);
  if (!saved) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Renders Chronel's main dialog and About box offscreen, as the program builds\n"
      "them, and saves them as dialog.png and about.png in OUTPUT_DIR. Nothing is\n"
      "pressed, so no packet leaves the machine.");
  parser.addPositionalArgument("OUTPUT_DIR", "Folder for dialog.png and about.png (it must exist).");
  if (const auto status = cli::HandleStandardOptions(parser, argc, argv, "chronel-screenshots", 1)) return *status;
  if (parser.positionalArguments().isEmpty()) return cli::UsageError("chronel-screenshots", "OUTPUT_DIR is missing");

  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  platform::InstallMessageBoxPresenter();
  const QString folder = parser.positionalArguments().first();

  CChronelDlg dialog;
  dialog.Create();
  bool ok = Save(dialog, folder + "/dialog.png");
  dialog.DestroyWindow();

  CAboutDlg about;
  about.Create();
  ok = Save(about, folder + "/about.png") && ok;
  about.DestroyWindow();
  return ok ? 0 : 1;
}
