// SPDX-License-Identifier: MIT
#pragma once
// Chronel is a window: without a graphical display Qt would abort with a
// message about reinstalling. These say plainly what is missing instead.

namespace display {

// Whether a window can be shown here: the Qt platform chosen by
// QT_QPA_PLATFORM (offscreen, vnc, ...) decides for itself; otherwise an X11
// or Wayland session must be named by DISPLAY or WAYLAND_DISPLAY.
bool Available();

// Prints on standard error that Chronel needs a graphical display and how
// to see it without one (the scripted tour).
void ExplainMissing();

// From here on, Qt's failure to open any display (a DISPLAY that names no
// reachable server, for instance) ends the program with ExplainMissing()
// and status 1 instead of an abort.
void ExplainWhenQtFindsNone();

}  // namespace display
