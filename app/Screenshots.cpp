// Renders the main dialog and the About box offscreen, exactly as the program
// builds them, and saves them as dialog.png and about.png in the folder given.
// Nothing is pressed: no packet leaves the machine.
#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <cstdio>

#include "app/AboutDlg.h"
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
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  platform::InstallMessageBoxPresenter();
  const QString folder = QString::fromLocal8Bit(argv[1]);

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
