// SPDX-License-Identifier: MIT
// How much the serial receive path costs on top of the line itself.
//
// A pty plays the line; a writer thread plays the device on its master end.
// Through Chronel each byte goes: CSerialPort's monitoring thread reads it
// into the receive queue -> WM_SERIAL_RXCHAR to the main dialog on the GUI
// thread -> the dialog's handler (its data exchange, GetRxBufData, the reply
// assembler), one notification per byte, each handled before the next. The
// floor is a bare loop that reads the same bytes from a pty one byte per
// read, measured in the same run.
//
// Printed:
//   burst      the device sends N bytes as fast as the pty takes them; the
//              time per byte from the first write to the last byte handled,
//              for the floor, for CSerialPort to a bare owner window, and for
//              CSerialPort to the real dialog's assembler, with the ratios;
//   sustained  the device sends at 921,600 baud (92,160 bytes/s) for a
//              while; every byte must reach the assembler, and the time from
//              the last byte sent to the last byte handled shows whether the
//              dialog keeps up.
//
// Usage: chronel-bench-serial [bytes per burst, default 200000] [seconds sustained, default 2]

#include <fcntl.h>
#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dialog/ChronelDlg.h"
#include "platform/comm/PortName.h"
#include "posix/testing/PtyPair.h"
#include "protocol/Frame.h"
#include "transport/SerialPort.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned BAUD = 921600;
constexpr double BYTES_PER_SECOND = BAUD / 10.0;  // 8 data bits, start and stop bit
constexpr auto PATIENCE = 30s;                   // a run that stalls this long gives up

// A pty pair: the master end plays the device, the slave is the port.
using Line = posix::testing::PtyPair;

// The byte stream the device sends: replies to the chain's final query,
// which the assembler collects and the dispatcher lets go, and last a MAC
// reply whose address shows in the dialog once every byte before it went
// through the assembler in order.
std::vector<std::uint8_t> DeviceStream(std::size_t atLeast) {
  const std::vector<std::uint8_t> filler = protocol::BuildCommandFrame(protocol::CMD_QUERY_FINAL);
  const std::uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  const std::vector<std::uint8_t> last = protocol::BuildCommandFrame(protocol::CMD_QUERY_MAC, mac, 6);
  std::vector<std::uint8_t> stream;
  while (stream.size() + last.size() < atLeast) stream.insert(stream.end(), filler.begin(), filler.end());
  stream.insert(stream.end(), last.begin(), last.end());
  return stream;
}
const char* const SHOWN_MAC = "00 1A 2B 3C 4D 5E";

// The device, on its own thread: all at once, or paced at the line's rate.
class Device {
 public:
  Device(const Line& line, const std::vector<std::uint8_t>& stream, bool paced)
      : thread_([&line, &stream, paced, this] {
          start_ = Clock::now();
          if (!paced) {
            line.Send(stream.data(), stream.size());
          } else {
            // Every millisecond, the bytes the line would have carried by then.
            std::size_t sent = 0;
            while (sent < stream.size()) {
              const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
              const auto due = std::min(stream.size(), static_cast<std::size_t>(elapsed * BYTES_PER_SECOND) + 1);
              if (due > sent) {
                line.Send(stream.data() + sent, due - sent);
                sent = due;
              }
              std::this_thread::sleep_for(1ms);
            }
          }
          finish_ = Clock::now();
          done_ = true;
        }) {}
  ~Device() { thread_.join(); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Valid once the device has sent everything (joined, or done() seen).
  Clock::time_point Start() const { return start_; }
  Clock::time_point Finish() const { return finish_; }
  bool Done() const { return done_; }

 private:
  Clock::time_point start_;
  Clock::time_point finish_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The floor: one read per byte from the port's side of a pty.
double FloorNanosecondsPerByte(std::size_t count) {
  Line line;
  if (!line.IsOpen()) return 0;
  const std::vector<std::uint8_t> stream = DeviceStream(count);
  std::size_t received = 0;
  Clock::time_point start;
  {
    Device device(line, stream, false);
    const auto deadline = Clock::now() + PATIENCE;
    while (received < stream.size() && Clock::now() < deadline) {
      std::uint8_t byte = 0;
      const ssize_t got = read(line.SlaveFd(), &byte, 1);
      if (got == 1) {
        ++received;
        continue;
      }
      pollfd fd{line.SlaveFd(), POLLIN, 0};
      poll(&fd, 1, 100);
    }
    const auto end = Clock::now();
    while (!device.Done()) std::this_thread::sleep_for(1ms);
    start = device.Start();
    if (received < stream.size()) return 0;
    return std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(stream.size());
  }
}

// Stands in for the dialog where only the transport and hand-off are
// measured: takes each byte as the dialog does, and nothing more.
class BareOwner : public CWnd {
 public:
  explicit BareOwner(CSerialPort& port) : port_(port) {}
  ~BareOwner() override { MarkUnreachable(); }
  std::size_t handled = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
    if (message != WM_SERIAL_RXCHAR) return 0;
    port_.GetRxBufData();
    ++handled;
    return 1;
  }

 private:
  CSerialPort& port_;
};

// The real main dialog, counting the bytes its handler took.
class CountingDialog : public CChronelDlg {
 public:
  std::size_t handled = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    const LRESULT result = CChronelDlg::WindowProc(message, wParam, lParam);
    if (message == WM_SERIAL_RXCHAR) ++handled;
    return result;
  }
};

bool Pump(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + PATIENCE;
  QTimer tick;
  tick.start(100ms);
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

struct Run {
  bool complete = false;
  double nanosecondsPerByte = 0;
  double tailMilliseconds = 0;  // last byte sent to last byte handled
  std::size_t bytes = 0;  // handled
  std::size_t sent = 0;
};

// Sends the stream through `port` (opened on the line, owned by `owner`)
// and waits until `handled()` reaches its length.
Run Through(CSerialPort& port, CWnd* owner, const std::function<std::size_t()>& handled, std::size_t count,
            bool paced) {
  Run run;
  Line line;
  if (!line.IsOpen()) return run;
  const unsigned number = posix::ComNumberForDevice(line.SlavePath());
  if (number == 0 || port.InitPort(owner, number, BAUD, 'N', 8, 1, EV_RXCHAR, 512, 1000) == 0 ||
      port.StartMonitoring() == 0) {
    std::fprintf(stderr, "cannot open %s as a serial port\n", line.SlavePath().c_str());
    return run;
  }
  // The thread purges the line as it starts; give it that moment.
  std::this_thread::sleep_for(50ms);
  const std::vector<std::uint8_t> stream = DeviceStream(count);
  const std::size_t before = handled();
  run.sent = stream.size();
  {
    Device device(line, stream, paced);
    run.complete = Pump([&] { return handled() - before >= stream.size(); });
    const auto end = Clock::now();
    while (!device.Done()) std::this_thread::sleep_for(1ms);
    run.bytes = handled() - before;
    run.nanosecondsPerByte =
        std::chrono::duration<double, std::nano>(end - device.Start()).count() / static_cast<double>(stream.size());
    run.tailMilliseconds = std::chrono::duration<double, std::milli>(end - device.Finish()).count();
  }
  port.ClosePort();
  Pump([&] { return port.GetComState() == 0; });
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  const std::size_t burst = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
  const double seconds = argc > 2 ? std::strtod(argv[2], nullptr) : 2.0;

  const double floor = FloorNanosecondsPerByte(burst);

  CSerialPort barePort;
  BareOwner bare(barePort);
  const Run transport = Through(barePort, &bare, [&] { return bare.handled; }, burst, false);

  CountingDialog dialog;
  if (!dialog.Create()) {
    std::fprintf(stderr, "cannot create the dialog\n");
    return 1;
  }
  const auto dialogHandled = [&] { return dialog.handled; };
  const Run full = Through(dialog.serialPort, &dialog, dialogHandled, burst, false);
  const bool intact = full.complete && std::string(dialog.GetDlgItemText(IDC_MAC)) == SHOWN_MAC;

  dialog.SetMacText("");
  const auto sustainedBytes = static_cast<std::size_t>(seconds * BYTES_PER_SECOND);
  const Run sustained = Through(dialog.serialPort, &dialog, dialogHandled, sustainedBytes, true);
  const bool sustainedIntact = sustained.complete && std::string(dialog.GetDlgItemText(IDC_MAC)) == SHOWN_MAC;
  dialog.DestroyWindow();

  if (floor <= 0 || !transport.complete || !intact) {
    std::printf("a run did not complete: floor %s, transport %zu bytes, dialog %zu bytes%s\n",
                floor > 0 ? "ok" : "failed", transport.bytes, full.bytes, intact ? "" : " (assembler saw a gap)");
    return 1;
  }
  std::printf("burst of %zu bytes, per byte:\n", burst);
  std::printf("  floor, one byte per read on a pty:       %6.2f us\n", floor / 1000);
  std::printf("  CSerialPort to a bare owner window:      %6.2f us  (%.1fx floor)\n",
              transport.nanosecondsPerByte / 1000, transport.nanosecondsPerByte / floor);
  std::printf("  CSerialPort to the dialog's assembler:   %6.2f us  (%.1fx floor, %.1f kB/s)\n",
              full.nanosecondsPerByte / 1000, full.nanosecondsPerByte / floor, 1e6 / full.nanosecondsPerByte);
  std::printf("sustained %.0f bytes/s (921,600 baud) for %.1f s: %zu of %zu bytes reached the assembler%s; "
              "last byte handled %.1f ms after it was sent\n",
              BYTES_PER_SECOND, seconds, sustained.bytes, sustained.sent, sustainedIntact ? " in order" : "",
              sustained.tailMilliseconds);
  return sustainedIntact ? 0 : 1;
}
