// SPDX-License-Identifier: MIT
// Start-up, memory and idleness of the main dialog.
//
// Start-up: a fresh process (this program again, offscreen) opens the real
// main dialog and reports its first paint; the floor is a fresh process that
// opens a bare Qt dialog with the same controls (plain Qt widgets from the
// same template, same font, same places) and reports its first paint. Time
// from starting the process to the first paint, and the process's peak
// resident memory; medians of several runs, the two kinds alternating.
//
// Idle: a process with the dialog open sits for a few seconds not connected,
// connected over UDP (to 127.0.0.1; Connect sends nothing) and connected to a
// serial line (a pty nobody writes to); the CPU time its threads used and how
// often they were scheduled in that time, from /proc/<pid>/task/*/schedstat.
//
//   chronel-bench-startup [--runs 9] [--idle-s 3]

#include <dirent.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dialog/ChronelDlg.h"
#include "dialog/driver/DialogDriver.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/TextCodec.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// --- in the child ---

// Reports the first paint of `window` on standard output once it is done.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QWidget* window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      watched->removeEventFilter(this);
      QTimer::singleShot(0, [] {
        std::printf("painted\n");
        std::fflush(stdout);
        QApplication::quit();
      });
    }
    return false;
  }

 private:
  bool seen_ = false;
};

// The same controls as the main dialog's template, as plain Qt widgets.
QWidget* BareControl(const DialogItemTemplate& item, QWidget* parent) {
  const QString text = item.text ? platform::ToUnicode(CString(item.text)) : QString();
  const std::string kind = item.className;
  if (kind == "BUTTON" && (item.style & BS_TYPEMASK) == BS_GROUPBOX) return new QGroupBox(text, parent);
  if (kind == "BUTTON" && (item.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) return new QRadioButton(text, parent);
  if (kind == "BUTTON" || kind == "MfcButton") return new QPushButton(text, parent);
  if (kind == "EDIT") return new QLineEdit(text, parent);
  if (kind == "STATIC") return new QLabel(text, parent);
  if (kind == "LISTBOX") return new QListWidget(parent);
  if (kind == "COMBOBOX") {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    return combo;
  }
  // An address control: four small fields.
  auto* fields = new QWidget(parent);
  for (int i = 0; i < 4; ++i) new QLineEdit(fields);
  return fields;
}

int ChildStartup(bool bare) {
  int qtArgc = 1;
  char name[] = "chronel-bench-startup";
  char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  if (bare) {
    const DialogTemplate& t = ChronelDialogTemplate();
    QDialog dialog;
    const QFont font = platform::TemplateFont(t);
    const platform::DialogBaseUnits units = platform::BaseUnitsOf(font);
    dialog.setFont(font);
    dialog.setWindowTitle(QString::fromLatin1(t.caption));
    dialog.setFixedSize(platform::DialogUnitsToPixels(units, t.x, t.y, t.cx, t.cy).size());
    for (const DialogItemTemplate& item : t.items) {
      BareControl(item, &dialog)->setGeometry(platform::DialogUnitsToPixels(units, item.x, item.y, item.cx, item.cy));
    }
    FirstPaint watch(&dialog);
    dialog.show();
    return QApplication::exec();
  }
  CChronelDlg dialog;
  dialog.Create();  // shown; its first paint comes from the event loop
  FirstPaint watch(dialog.Widget());
  return QApplication::exec();
}

// Opens the dialog, connects as `mode` says ("none", "udp", "serial"),
// says "ready" and sits in the event loop until killed.
int ChildIdle(const std::string& mode) {
  int qtArgc = 1;
  char name[] = "chronel-bench-idle";
  char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  CChronelDlg dialog;
  dialog.Create();
  dialog::driver::DialogDriver driver(dialog);
  int master = -1, slave = -1;
  char slavePath[128] = {};
  if (mode == "udp") {
    // Loopback at both ends: Connect only opens the endpoint, and even a
    // stray datagram could not leave the machine.
    dialog.localAddress = "127.0.0.1";
    driver.TypeDeviceAddress("127.0.0.1");
    driver.Click(IDC_CONNECT);
  } else if (mode == "serial") {
    if (openpty(&master, &slave, slavePath, nullptr, nullptr) != 0) return 1;
    driver.TypeDeviceAddress(slavePath);
    driver.Click(IDC_CONNECT);
  }
  const bool connected = mode == "none" || !driver.IsEnabled(IDC_CONNECT);
  if (!driver.Boxes().empty() || !connected) {
    std::printf("failed to connect (%s)\n", mode.c_str());
    return 1;
  }
  dialog::driver::DialogDriver::Settle(std::chrono::milliseconds(200));
  std::printf("ready\n");
  std::fflush(stdout);
  return QApplication::exec();
}

// --- in the parent ---

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Child StartChild(const std::vector<std::string>& args) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> argv;
    std::string self = "/proc/self/exe";
    argv.push_back(self.data());
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  return {pid, fdopen(pipeFds[0], "r")};
}

std::string ReadLine(FILE* in) {
  char line[256] = {};
  if (!std::fgets(line, sizeof line, in)) return "";
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

struct StartupRun {
  double ms = 0;
  double peakMiB = 0;
  bool ok = false;
};

StartupRun RunStartup(bool bare) {
  StartupRun run;
  const auto start = Clock::now();
  Child child = StartChild({bare ? "--child-startup-bare" : "--child-startup"});
  if (child.pid < 0) return run;
  run.ok = ReadLine(child.out) == "painted";
  run.ms = Ms(Clock::now() - start).count();
  int status = 0;
  rusage usage{};
  wait4(child.pid, &status, 0, &usage);
  std::fclose(child.out);
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  run.ok = run.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// CPU time (ns) and times scheduled in, summed over every thread of `pid`.
struct Scheduled {
  unsigned long long runNs = 0, slices = 0;
  int threads = 0;
};

Scheduled ReadScheduled(pid_t pid) {
  Scheduled total;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return total;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
    unsigned long long run = 0, wait = 0, slices = 0;
    if (stat >> run >> wait >> slices) {
      total.runNs += run;
      total.slices += slices;
      ++total.threads;
    }
  }
  closedir(dir);
  return total;
}

void RunIdle(const std::string& mode, int seconds) {
  Child child = StartChild({"--child-idle", mode});
  if (child.pid < 0) return;
  const std::string said = ReadLine(child.out);
  if (said == "ready") {
    sleep(1);  // anything left over from opening settles
    const Scheduled before = ReadScheduled(child.pid);
    sleep(static_cast<unsigned>(seconds));
    const Scheduled after = ReadScheduled(child.pid);
    std::printf("idle, %-24s %6.3f ms CPU, %3llu wake-ups in %d s (%d threads)%s\n",
                (mode == "none" ? std::string("not connected:") : "connected, " + mode + ":").c_str(),
                static_cast<double>(after.runNs - before.runNs) / 1e6, after.slices - before.slices, seconds,
                after.threads, after.slices == before.slices ? "" : "  NOT IDLE");
  } else {
    std::printf("idle, %s: FAILED: %s\n", mode.c_str(), said.c_str());
  }
  kill(child.pid, SIGKILL);
  waitpid(child.pid, nullptr, 0);
  std::fclose(child.out);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int runs = 9;
  int idleSeconds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--child-startup") return ChildStartup(false);
    if (arg == "--child-startup-bare") return ChildStartup(true);
    if (arg == "--child-idle" && i + 1 < argc) return ChildIdle(argv[i + 1]);
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--idle-s" && i + 1 < argc) {
      idleSeconds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--runs R] [--idle-s S]\n", argv[0]);
      return 2;
    }
  }

  std::vector<double> chronelMs, chronelMiB, bareMs, bareMiB;
  RunStartup(false);  // not counted: the first start fills the file cache
  RunStartup(true);
  bool failed = false;
  for (int run = 0; run < runs; ++run) {
    for (const bool bare : {false, true}) {
      const StartupRun r = RunStartup(bare);
      failed = failed || !r.ok;
      (bare ? bareMs : chronelMs).push_back(r.ms);
      (bare ? bareMiB : chronelMiB).push_back(r.peakMiB);
    }
  }
  const double ms = Median(chronelMs), floorMs = Median(bareMs);
  const double mib = Median(chronelMiB), floorMib = Median(bareMiB);
  std::printf("start-up to first painted window (median of %d): Chronel %.1f ms, bare Qt dialog %.1f ms, ratio %.2fx\n",
              runs, ms, floorMs, ms / floorMs);
  std::printf("peak memory (median of %d): Chronel %.1f MiB, bare Qt dialog %.1f MiB, ratio %.2fx\n", runs, mib,
              floorMib, mib / floorMib);
  if (failed) std::printf("*** START-UP BENCH FAILED: a child did not paint its window ***\n");
  for (const char* mode : {"none", "udp", "serial"}) RunIdle(mode, idleSeconds);
  return failed ? 1 : 0;
}
