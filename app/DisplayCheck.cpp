// SPDX-License-Identifier: MIT
#include "app/DisplayCheck.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace display {
namespace {

// Displays are checked in two stages: Available reads only the environment, before Qt starts, and
// the message handler catches a display that is named but cannot be opened.
QtMessageHandler previousHandler = nullptr;

void ExplainFatalPlatformFailure(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Qt aborts once a handler returns from a fatal message, so the program must end in here. The
  // match rests on Qt's own wording; other fatal messages pass on below.
  if (type == QtFatalMsg && message.contains("platform plugin")) {
    ExplainMissing();
    std::_Exit(1);
  }
  if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

bool Available() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  const bool x11 = !qgetenv("DISPLAY").isEmpty();
  const bool wayland = !qgetenv("WAYLAND_DISPLAY").isEmpty();
  // A prefix match also takes variants such as "wayland-egl". An empty display variable counts as
  // unset.
  if (platform.startsWith("xcb")) return x11;
  if (platform.startsWith("wayland")) return wayland;
  if (!platform.isEmpty()) return true;
  return x11 || wayland;
}

void ExplainMissing() {
  std::fputs(
      "Chronel: this program needs a graphical display (an X11 or Wayland session),\n"
      "and none was found (DISPLAY and WAYLAND_DISPLAY name no display).\n"
      "Without a display, run the scripted tour of the real dialog instead; it saves\n"
      "a screenshot of every step:\n"
      "  scripts/run.sh --tour          from the source folder (as root: in the lab)\n"
      "  chronel-tour --offline         installed: the steps that need no network\n"
      "  chronel-lab run --devices 3 -- chronel-tour    installed, as root: the whole tour\n",
      stderr);
}

// Call it once: a second call would store the handler as its own predecessor, and it would recurse
// without end.
void ExplainWhenQtFindsNone() { previousHandler = qInstallMessageHandler(ExplainFatalPlatformFailure); }

}  // namespace display
