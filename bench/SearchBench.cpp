// SPDX-License-Identifier: MIT
// Search at scale: the real main dialog, offscreen, in the lab's host
// namespace, with chronel-device playing N devices on the other side. One run
// presses Search and times until the device list holds N lines (and until the
// list's view shows them); the floor, measured in the same lab in the same
// run, is a bare socket that broadcasts the same search and receives the same
// N replies in a plain recv loop. Medians of several runs (after one that is
// not counted); every run checks that every device was listed, once, in text
// order; a floor that lost replies is shown, but only the dialog's list
// decides whether the run failed. Each size runs twice: as root, where the
// socket's receive buffer is forced to what it asks, and as an ordinary user
// on a stock kernel, where the buffer is capped at 425,984 bytes (about 500
// queued replies); the floor runs the same way each time.
//
// At the first size it also times Connect + Query through the whole dialog:
// from the Connect press (with the dialog on screen as Close and Clear left
// it) to the chain's final reply handled, every field filled, against six
// bare round trips to the same lab device.
//
// Afterwards, at the largest size, one more search in which the operator
// scrolls and selects all along shows how long the list keeps them waiting;
// and it reports the receive buffer the kernel granted the dialog's
// socket and how many search replies it holds, from the kernel's own count of
// the bytes a queued 11-byte reply takes.
//
// Needs root (network namespaces); prints a note and exits 0 otherwise.
//
// Beside each run it prints how many datagrams the kernel of the host
// namespace dropped meanwhile for want of room in a socket's buffer (the
// Udp RcvbufErrors counter), for the dialog and for the floor: with the
// lab quiet, any of them is a reply that a receive thread failed to take in
// time.
//
//   chronel-bench-search [--sizes 500,2000,10000] [--runs 5] [--timeout-s 120]
//                        [--no-pin] [--modes root,user]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/ChronelDlg.h"
#include "platform/ui/TextCodec.h"
#include "posix/UdpSocket.h"
#include "protocol/Frame.h"
#include "tests/lab/LabNetwork.h"
#include "dialog/driver/DialogDriver.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr std::uint16_t DEVICE_PORT = 23;
constexpr std::size_t SEARCH_REPLY_LENGTH = 11;

struct Options {
  std::vector<int> sizes{500, 2000, 10000};
  int runs = 5;
  int timeoutSeconds = 120;
  bool pin = true;
  std::vector<std::string> modes{"root", "user"};
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--sizes" && hasValue) {
      options.sizes.clear();
      std::istringstream list(argv[++i]);
      for (std::string size; std::getline(list, size, ',');) options.sizes.push_back(std::atoi(size.c_str()));
    } else if (arg == "--runs" && hasValue) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--timeout-s" && hasValue) {
      options.timeoutSeconds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--no-pin") {
      options.pin = false;
    } else if (arg == "--modes" && hasValue) {
      options.modes.clear();
      std::istringstream list(argv[++i]);
      for (std::string mode; std::getline(list, mode, ',');) options.modes.push_back(mode);
    } else {
      std::fprintf(stderr, "usage: %s [--sizes N,N,...] [--runs R] [--timeout-s S] [--no-pin] [--modes root,user]\n",
                   argv[0]);
      std::exit(2);
    }
  }
  return options;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool PinTo(pid_t pid, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(pid, sizeof set, &set) == 0;
}

// The simulator runs alone on the last core; this process (the dialog's GUI
// and receive threads, or the floor's loop) on the others.
void PinSimulator(const lab::LabNetwork& lab) {
  const lab::CommandResult pids = lab::RunCommand({"ip", "netns", "pids", lab.DeviceNamespace()});
  std::istringstream in(pids.output);
  for (pid_t pid; in >> pid;) PinTo(pid, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) - 1);
}

// The kernel's count of UDP datagrams dropped for want of room in their
// socket's receive buffer, in the calling thread's network namespace
// (RcvbufErrors of the Udp lines of /proc/net/snmp); -1 when unreadable.
long ReceiveBufferErrors() {
  std::ifstream snmp("/proc/thread-self/net/snmp");
  std::vector<std::string> names;
  for (std::string line; std::getline(snmp, line);) {
    if (line.rfind("Udp: ", 0) != 0) continue;
    std::istringstream fields(line.substr(5));
    if (names.empty()) {
      for (std::string name; fields >> name;) names.push_back(name);
      continue;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      long value = 0;
      if (!(fields >> value)) break;
      if (names[i] == "RcvbufErrors") return value;
    }
  }
  return -1;
}

// --- the floor: one broadcast, a plain recv loop ---

struct BareSocket {
  int fd = -1;
  int granted = 0;
  ~BareSocket() {
    if (fd >= 0) close(fd);
  }
};

// A socket in the host namespace as the dialog opens one: bound to the host
// address, broadcast allowed, the same receive buffer request.
bool OpenBareSocket(BareSocket& bare) {
  bare.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (bare.fd < 0) return false;
  const int on = 1;
  setsockopt(bare.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  bare.granted = posix::RequestReceiveBuffer(bare.fd, CUDPComm::RECEIVE_BUFFER_REQUEST);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, lab::HOST_ADDRESS, &local.sin_addr);
  return bind(bare.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

bool SendSearch(int fd) {
  const std::vector<std::uint8_t> frame = protocol::BuildCommandFrame(protocol::CMD_SEARCH);
  sockaddr_in everyone{};
  everyone.sin_family = AF_INET;
  everyone.sin_port = htons(DEVICE_PORT);
  everyone.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  return sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&everyone), sizeof everyone) ==
         static_cast<ssize_t>(frame.size());
}

// Receives search replies until `count` arrived or none came for a second;
// gives how many arrived.
int ReceiveReplies(int fd, int count) {
  int received = 0;
  char buffer[CUDPComm::SLOT_SIZE];
  while (received < count) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 1000) <= 0) break;
    const ssize_t length = recv(fd, buffer, sizeof buffer, 0);
    if (length == static_cast<ssize_t>(SEARCH_REPLY_LENGTH) && static_cast<std::uint8_t>(buffer[1]) == protocol::CMD_SEARCH) {
      ++received;
    }
  }
  return received;
}

// The CPU time this process has used so far, all its threads together:
// unlike the wall time, it hardly changes with what else the machine runs.
double ProcessCpuMs() {
  timespec used{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

struct FloorRun {
  double ms = 0;
  double cpuMs = 0;
  int received = 0;
  long bufferErrors = 0;  // the kernel's RcvbufErrors during the run
};

FloorRun RunFloor(int count) {
  FloorRun run;
  BareSocket bare;
  if (!OpenBareSocket(bare)) return run;
  const long errorsBefore = ReceiveBufferErrors();
  const double cpuStart = ProcessCpuMs();
  const auto start = Clock::now();
  if (!SendSearch(bare.fd)) return run;
  run.received = ReceiveReplies(bare.fd, count);
  run.ms = Ms(Clock::now() - start).count();
  run.cpuMs = ProcessCpuMs() - cpuStart;
  run.bufferErrors = ReceiveBufferErrors() - errorsBefore;
  return run;
}

// --- Chronel: press Search, wait for the last line ---

struct DialogRun {
  double listedMs = 0;  // until the list box holds every line
  double shownMs = 0;   // until its view has them too
  double cpuMs = 0;     // the GUI and receive threads' CPU until every line was listed
  int listed = 0;
  long bufferErrors = 0;  // the kernel's RcvbufErrors during the run
  std::string fault;  // why the list is not what the devices answered; empty when it is
};

// Handles events as the application's own event loop does, sleeping until
// one comes, until `done` holds or the time is up.
bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QTimer tick;  // wakes the wait now and then to look at the clock
  tick.start(50);
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

int ShownRows(CChronelDlg& dialog) {
  auto* view = qobject_cast<QAbstractItemView*>(dialog.GetDlgItemWidget(IDC_DEVICE_LIST));
  return view && view->model() ? view->model()->rowCount() : -1;
}

std::string CheckList(CChronelDlg& dialog, int count) {
  CListBox& list = dialog.deviceList;
  if (list.GetCount() != count) {
    return std::to_string(list.GetCount()) + " of " + std::to_string(count) + " devices listed";
  }
  std::set<std::string> lines;
  for (int i = 0; i < count; ++i) {
    const CString line = list.GetText(i);
    if (i > 0 && CompareTextBytes(list.GetText(i - 1), line) > 0) return "line " + std::to_string(i) + " out of order";
    lines.insert(std::string(line.GetString()));
  }
  for (int i = 0; i < count; ++i) {
    if (!lines.contains(lab::DeviceAddress(i))) return lab::DeviceAddress(i) + " missing";
  }
  return "";
}

// Datagrams the kernel dropped, for want of room in their socket's buffer,
// on the UDP sockets open in the calling thread's namespace (the last
// column of /proc/net/udp).
long KernelDrops() {
  std::ifstream table("/proc/thread-self/net/udp");
  std::string line;
  std::getline(table, line);  // header
  long drops = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string field, last;
    while (fields >> field) last = field;
    drops += std::atol(last.c_str());
  }
  return drops;
}

// What the simulator's frame log says about the searches so far: searches
// received (and from where), replies sent (and to where, the last one).
std::string SimulatorSaw(const lab::LabNetwork& lab) {
  int searches = 0, replies = 0;
  std::string lastSearch, lastReply;
  for (const std::string& line : lab.SimulatorLog()) {
    std::istringstream in(line);
    std::string time, direction, from, arrow, to;
    if (!(in >> time >> direction >> from >> arrow >> to)) continue;
    if (direction == "rx") {
      ++searches;
      lastSearch = from;
    } else {
      ++replies;
      lastReply = to;
    }
  }
  return "the simulator got " + std::to_string(searches) + " frames (last from " + lastSearch + ") and sent " +
         std::to_string(replies) + " (last to " + lastReply + ")";
}

DialogRun RunDialog(dialog::driver::DialogDriver& driver, int count, std::chrono::seconds timeout) {
  CChronelDlg& dialog = driver.Dialog();
  DialogRun run;
  const long errorsBefore = ReceiveBufferErrors();
  const double cpuStart = ProcessCpuMs();
  const auto start = Clock::now();
  driver.Click(IDC_SEARCH);
  const bool listed = RunEventsUntil([&] { return dialog.deviceList.GetCount() >= count; }, timeout);
  run.listedMs = Ms(Clock::now() - start).count();
  run.cpuMs = ProcessCpuMs() - cpuStart;
  RunEventsUntil([&] { return ShownRows(dialog) >= count; }, std::chrono::seconds(5));
  run.shownMs = Ms(Clock::now() - start).count();
  // Anything still on its way (a duplicate, a stray) shows up in the check.
  RunEventsUntil([] { return false; }, std::chrono::milliseconds(100));
  run.listed = dialog.deviceList.GetCount();
  run.bufferErrors = ReceiveBufferErrors() - errorsBefore;
  run.fault = listed ? CheckList(dialog, count) : CheckList(dialog, count) + " within the time allowed";
  return run;
}

// --- the operator during a search ---

// One more search, not timed, during which the operator scrolls a page and
// clicks a line every 25 ms, as fast as a hand could; each action is a
// timer event, so how late it runs is how long the operator waits for the
// list to answer. Prints the waits and whether the dialog took each choice.
void ReportResponsiveness(CChronelDlg& dialog, int count) {
  auto* view = qobject_cast<QAbstractItemView*>(dialog.GetDlgItemWidget(IDC_DEVICE_LIST));
  if (!view) return;
  std::vector<double> waits;
  int clicks = 0, chosen = 0;
  QTimer operatorHand;
  operatorHand.setTimerType(Qt::PreciseTimer);
  auto due = Clock::now();
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    waits.push_back(std::max(0.0, Ms(Clock::now() - due).count()));
    auto* scroll = view->verticalScrollBar();
    scroll->setValue(scroll->value() + scroll->pageStep() < scroll->maximum() ? scroll->value() + scroll->pageStep() : 0);
    const QModelIndex line = view->indexAt(QPoint(4, 4));
    if (line.isValid()) {
      // Read before the click: lines that arrived meanwhile join the view as
      // the choice is read, and move the rows.
      const std::string text = platform::FromUnicode(line.data().toString()).GetString();
      view->setCurrentIndex(line);
      ++clicks;
      if (dialog.deviceAddress.GetString() == text) ++chosen;
    }
    due = Clock::now() + std::chrono::milliseconds(25);
  });
  dialog.ClickButton(IDC_SEARCH);
  due = Clock::now() + std::chrono::milliseconds(25);
  operatorHand.start(25);
  RunEventsUntil([&] { return dialog.deviceList.GetCount() >= count; }, std::chrono::seconds(120));
  operatorHand.stop();
  if (waits.empty()) return;
  std::sort(waits.begin(), waits.end());
  std::printf("operator during a %d-device search: %zu page scrolls, %d clicks on a line, %d of them the device "
              "address at once; wait for the list: median %.1f ms, worst %.1f ms%s\n",
              count, waits.size(), clicks, chosen, waits[waits.size() / 2], waits.back(),
              chosen == clicks ? "" : "  (a click that did not choose its line)");
}

// --- the receive buffer ---

// The bytes queued on the UDP socket bound to `port` (the kernel's count,
// which includes its bookkeeping per datagram), from /proc/net/udp of the
// calling thread's namespace.
long QueuedBytes(std::uint16_t port) {
  std::ifstream table("/proc/thread-self/net/udp");
  std::string line;
  std::getline(table, line);  // header
  while (std::getline(table, line)) {
    unsigned slot = 0, localPort = 0, remotePort = 0, state = 0;
    unsigned long localAddress = 0, remoteAddress = 0, txQueue = 0, rxQueue = 0;
    if (std::sscanf(line.c_str(), " %u: %lx:%x %lx:%x %x %lx:%lx", &slot, &localAddress, &localPort,
                    &remoteAddress, &remotePort, &state, &txQueue, &rxQueue) == 8 &&
        localPort == port) {
      return static_cast<long>(rxQueue);
    }
  }
  return -1;
}

// Lets `count` replies queue up unread on a bare socket with the dialog's
// buffer request, then reads the kernel's charge for them.
void ReportReceiveBuffer(int count, int dialogGranted) {
  BareSocket bare;
  if (!OpenBareSocket(bare) || !SendSearch(bare.fd)) return;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  getsockname(bare.fd, reinterpret_cast<sockaddr*>(&local), &length);
  long queued = -1;
  for (long previous = -2; queued != previous;) {  // until the simulator is done
    previous = queued;
    usleep(200000);
    queued = QueuedBytes(ntohs(local.sin_port));
  }
  const int received = ReceiveReplies(bare.fd, count);
  if (received == 0 || queued <= 0) return;
  const long perReply = queued / received;
  std::printf("receive buffer: granted %d bytes (dialog's socket); one queued %zu-byte reply is charged %ld bytes "
              "(%d replies queued unread took %ld); so it holds %ld replies\n",
              dialogGranted, SEARCH_REPLY_LENGTH, perReply, received, queued, dialogGranted / perReply);
  if (received < count) {
    std::printf("receive buffer: only %d of %d replies fitted unread\n", received, count);
  }
}

// --- Connect + Query through the dialog ---

// The main dialog, counting the replies it has handled.
class CountingDialog : public CChronelDlg {
 public:
  long repliesHandled = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    const LRESULT result = CChronelDlg::WindowProc(message, wParam, lParam);
    if (message == WM_UDP_RECEIVED) ++repliesHandled;
    return result;
  }
};

constexpr int QUERY_CHAIN_LENGTH = 6;
constexpr int QUERY_RUNS = 50;

// Six bare round trips (the chain's queries) from a socket bound like the
// dialog's to the device; gives the time, or a negative one when a reply
// did not come.
double BareQueryChain(const std::string& device) {
  BareSocket bare;
  if (!OpenBareSocket(bare)) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(DEVICE_PORT);
  inet_pton(AF_INET, device.c_str(), &to.sin_addr);
  const std::uint8_t codes[] = {protocol::CMD_QUERY_IP_MODE, protocol::CMD_QUERY_IP,  protocol::CMD_QUERY_MASK,
                                protocol::CMD_QUERY_GATEWAY, protocol::CMD_QUERY_MAC, protocol::CMD_QUERY_FINAL};
  char buffer[CUDPComm::SLOT_SIZE];
  const auto start = Clock::now();
  for (const std::uint8_t code : codes) {
    const std::vector<std::uint8_t> frame = protocol::BuildCommandFrame(code);
    if (sendto(bare.fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) return -1;
    pollfd ready{bare.fd, POLLIN, 0};
    if (poll(&ready, 1, 1000) <= 0 || recv(bare.fd, buffer, sizeof buffer, 0) <= 0) return -1;
  }
  return Ms(Clock::now() - start).count();
}

// Connect to `device`, Query, until the final reply of the chain has been
// handled and the fields are filled; Close and Clear are not timed.
double DialogQueryChain(dialog::driver::DialogDriver& driver, CountingDialog& dialog, const std::string& device) {
  driver.Click(IDC_CLOSE_CONNECTION);
  driver.Click(IDC_CLEAR);
  driver.TypeDeviceAddress(device);
  // The operator presses Connect with the cleared dialog on screen: what
  // Close and Clear changed is painted before the clock starts.
  QCoreApplication::processEvents();
  const long target = dialog.repliesHandled + QUERY_CHAIN_LENGTH;
  const auto start = Clock::now();
  driver.Click(IDC_CONNECT);
  driver.Click(IDC_QUERY);
  const bool done = RunEventsUntil([&] { return dialog.repliesHandled >= target && !driver.MacText().empty(); },
                                   std::chrono::seconds(5));
  const double ms = Ms(Clock::now() - start).count();
  driver.Click(IDC_CLOSE_CONNECTION);
  return done ? ms : -1;
}

void ReportQueryChain(dialog::driver::DialogDriver& driver, CountingDialog& dialog) {
  const std::string device = lab::DeviceAddress(0);
  std::vector<double> floors, chronel;
  BareQueryChain(device);
  DialogQueryChain(driver, dialog, device);  // not counted
  for (int run = 0; run < QUERY_RUNS; ++run) {
    const double floor = BareQueryChain(device);
    const double through = DialogQueryChain(driver, dialog, device);
    if (floor < 0 || through < 0) {
      std::printf("connect + query through the dialog: FAILED: %s did not answer the whole chain\n", device.c_str());
      return;
    }
    floors.push_back(floor);
    chronel.push_back(through);
  }
  const double floorMs = Median(floors), chronelMs = Median(chronel);
  std::printf("connect + query through the dialog (Connect press to the final reply handled, fields filled), "
              "median of %d: Chronel %.0f us, six bare round trips to the same device %.0f us, %.2fx\n",
              QUERY_RUNS, chronelMs * 1000, floorMs * 1000, floorMs > 0 ? chronelMs / floorMs : 0.0);
}

// --- one size, as root and as a user ---

struct Mode {
  const char* name;
  int receiveBufferCap;  // 0: as the system allows (forced as root)
};
const Mode MODES[] = {{"root", 0}, {"user", posix::STOCK_USER_RECEIVE_BUFFER}};

struct SizeResult {
  int devices = 0;
  const char* mode = "";
  int granted = 0;                       // the dialog's receive buffer
  int fewestListed = 0, fewestFloor = 0;  // over the counted runs
  double listedMs = 0, shownMs = 0, floorMs = 0;
  double cpuMs = 0, floorCpuMs = 0;
  long bufferErrors = 0;  // the kernel's RcvbufErrors during the dialog's counted runs, all together
  std::string fault;
};

SizeResult BenchMode(dialog::driver::DialogDriver& driver, const lab::LabNetwork& lab, int count, const Mode& mode,
                     const Options& options) {
  CChronelDlg& dialog = driver.Dialog();
  posix::CapReceiveBufferForTesting(mode.receiveBufferCap);
  SizeResult result;
  result.devices = count;
  result.mode = mode.name;
  result.fewestListed = result.fewestFloor = count;
  std::vector<double> listed, shown, floors, cpu, floorCpu;
  // One search first that is not counted: the first one also builds the
  // list's view, loads its font and fills the lab's caches.
  RunFloor(count);
  RunDialog(driver, count, std::chrono::seconds(options.timeoutSeconds));
  result.granted = dialog.udpComm.UDPReceiveBufferSize();
  for (int run = 0; run < options.runs; ++run) {
    // A floor that loses replies (a user's small buffer while the machine
    // keeps the loop off its core) is shown beside its time; only a dialog
    // that lists fewer devices than it should fails the run.
    const FloorRun floor = RunFloor(count);
    result.fewestFloor = std::min(result.fewestFloor, floor.received);
    floors.push_back(floor.ms);
    floorCpu.push_back(floor.cpuMs);
    const DialogRun chronel = RunDialog(driver, count, std::chrono::seconds(options.timeoutSeconds));
    result.fewestListed = std::min(result.fewestListed, chronel.listed);
    result.bufferErrors += chronel.bufferErrors;
    listed.push_back(chronel.listedMs);
    shown.push_back(chronel.shownMs);
    cpu.push_back(chronel.cpuMs);
    if (!chronel.fault.empty()) {
      std::printf("  run %d: %s; the dialog's endpoint is %s (its queue dropped %llu, the kernel %ld for a full "
                  "buffer); %s\n",
                  run + 1, chronel.fault.c_str(), dialog.udpComm.UDPGetState() ? "open" : "closed",
                  static_cast<unsigned long long>(dialog.udpComm.UDPDroppedDatagrams()), KernelDrops(),
                  SimulatorSaw(lab).c_str());
      if (result.fault.empty()) result.fault = "run " + std::to_string(run + 1) + ": " + chronel.fault;
    }
    std::printf("  %5d devices as %s, run %d: Chronel %d listed in %.1f ms (shown %.1f ms, CPU %.1f ms, "
                "RcvbufErrors %ld), floor %d in %.1f ms (CPU %.1f ms, RcvbufErrors %ld)%s%s\n",
                count, mode.name, run + 1, chronel.listed, chronel.listedMs, chronel.shownMs, chronel.cpuMs,
                chronel.bufferErrors, floor.received, floor.ms, floor.cpuMs, floor.bufferErrors,
                chronel.fault.empty() ? "" : "  FAILED: ", chronel.fault.c_str());
    std::fflush(stdout);
  }
  result.listedMs = Median(listed);
  result.shownMs = Median(shown);
  result.floorMs = Median(floors);
  result.cpuMs = Median(cpu);
  result.floorCpuMs = Median(floorCpu);
  return result;
}

std::vector<SizeResult> BenchSize(int count, const Options& options, bool* unavailable) {
  lab::LabNetwork lab(count);
  if (lab.GetStatus() == lab::LabNetwork::Status::Unavailable) {
    *unavailable = true;
    std::printf("search bench: skipped: %s\n", lab.Error().c_str());
    return {};
  }
  if (lab.GetStatus() != lab::LabNetwork::Status::Ready || !lab.StartSimulator()) {
    std::printf("search bench: FAILED: the lab of %d devices did not start: %s\n", count, lab.Error().c_str());
    return {};
  }
  if (options.pin) PinSimulator(lab);
  std::string error;
  const lab::NamespaceScope inHost = lab.EnterHost(&error);
  if (!inHost.Entered()) {
    std::printf("search bench: FAILED: %s\n", error.c_str());
    return {};
  }
  CountingDialog dialog;
  dialog.Create();
  dialog::driver::DialogDriver driver(dialog);

  std::vector<SizeResult> results;
  for (const Mode& mode : MODES) {
    if (std::find(options.modes.begin(), options.modes.end(), mode.name) == options.modes.end()) continue;
    results.push_back(BenchMode(driver, lab, count, mode, options));
  }
  posix::CapReceiveBufferForTesting(0);
  if (count == options.sizes.front()) ReportQueryChain(driver, dialog);
  if (count == options.sizes.back()) {
    ReportResponsiveness(dialog, count);
    ReportReceiveBuffer(count, dialog.udpComm.UDPReceiveBufferSize());
  }
  dialog.udpComm.UDPClose();
  dialog.DestroyWindow();
  return results;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  // The dialog and the floor share the first cores, the simulator has the last.
  if (options.pin && sysconf(_SC_NPROCESSORS_ONLN) > 1) PinTo(0, 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  std::vector<SizeResult> results;
  bool failed = false;
  for (const int count : options.sizes) {
    bool unavailable = false;
    const std::vector<SizeResult> sized = BenchSize(count, options, &unavailable);
    if (unavailable) return 0;
    if (sized.empty()) failed = true;
    results.insert(results.end(), sized.begin(), sized.end());
  }
  std::printf("\nSearch, press to last line listed (median of %d runs; listed, floor got: the fewest of any run; "
              "rcvbuf: the kernel's RcvbufErrors over the dialog's runs; CPU: this process's, all threads)\n",
              options.runs);
  std::printf("%8s %5s %9s %7s %8s %11s %9s %7s %9s %9s %7s %7s\n", "devices", "as", "buffer", "listed",
              "rcvbuf", "Chronel ms", "shown ms", "CPU ms", "floor got", "floor ms", "CPU ms", "ratio");
  for (const SizeResult& r : results) {
    std::printf("%8d %5s %9d %7d %8ld %11.1f %9.1f %7.1f %9d %9.1f %7.1f %6.2fx", r.devices, r.mode, r.granted,
                r.fewestListed, r.bufferErrors, r.listedMs, r.shownMs, r.cpuMs, r.fewestFloor, r.floorMs,
                r.floorCpuMs, r.floorMs > 0 ? r.listedMs / r.floorMs : 0.0);
    if (r.fault.empty()) {
      std::printf("  every device listed%s\n", r.fewestFloor < r.devices ? " (the floor lost replies)" : "");
    } else {
      std::printf("  FAILED: %s\n", r.fault.c_str());
      failed = true;
    }
  }
  for (const Mode& mode : MODES) {
    const SizeResult* previous = nullptr;
    for (const SizeResult& r : results) {
      if (std::string(r.mode) != mode.name) continue;
      if (previous) {
        std::printf("growth as %s %d -> %d devices (x%.1f): Chronel x%.1f, floor x%.1f\n", mode.name,
                    previous->devices, r.devices, static_cast<double>(r.devices) / previous->devices,
                    r.listedMs / previous->listedMs, r.floorMs / previous->floorMs);
      }
      previous = &r;
    }
  }
  if (failed) std::printf("\n*** SEARCH BENCH FAILED: not every device was listed (see above) ***\n");
  return failed ? 1 : 0;
}
