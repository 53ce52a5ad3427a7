// SPDX-License-Identifier: MIT
// chronel-device: plays Chronel devices for trials of the tool, on UDP or on
// a serial line. See Options.cpp for its command line, or run with --help.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chronel/Version.h"
#include "tools/device/FrameLog.h"
#include "tools/device/LineFrontEnd.h"
#include "tools/device/Options.h"
#include "tools/device/Restarts.h"
#include "tools/device/RunLoop.h"
#include "tools/device/Scheduler.h"
#include "tools/device/Simulator.h"
#include "tools/device/UdpFrontEnd.h"

namespace {

// Turns the command line into one run of the simulator and an exit status. Options are parsed
// first, then signals are blocked, the log is opened and the devices are built, and one of two
// front ends moves bytes until the loop ends. Each front end function has its own scheduler and
// restart handling, around the simulator, log and signal descriptor that main owns and lends by
// reference or value. Messages about failures go to standard error, so standard output carries
// just the line path or listening address, or the help or version text.
constexpr int EXIT_RUNTIME_ERROR = 1;
constexpr int EXIT_BAD_OPTION = 2;

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "chronel-device: %s\n", message.c_str());
  return status;
}

device::Simulator MakeSimulator(const device::Options& options) {
  device::DeviceTable table;
  // The order of the options decides each device's index, which is how the simulator, the restarts
  // and FollowMove refer to it.
  for (const protocol::Settings& settings : options.devices) table.Add(device::MakeDevice(settings));
  return device::Simulator(std::move(table), options.faults);
}

int RunOnLine(const device::Options& options, device::Simulator& simulator, device::FrameLog& log, int signalFd) {
  device::Scheduler scheduler;
  device::LineFrontEnd line(simulator, scheduler, log);
  // No move callback is given here, unlike on UDP: there is no socket address that has to follow a
  // restarted device.
  device::Restarts restarts(simulator, scheduler, log, options.restartAfter);
  std::string linePath = options.serialPath;
  if (options.pty) {
    const posix::Result<std::string> pty = line.OpenPty();
    if (!pty) return Fail(EXIT_RUNTIME_ERROR, pty.Why());
    linePath = *pty;
  } else if (const posix::Status opened = line.OpenTty(options.serialPath, options.serialBaud); !opened) {
    return Fail(EXIT_RUNTIME_ERROR, opened.Why());
  }
  // Printed once the line is open, since the path of a pty is not known earlier. The flush matters
  // when stdout is a pipe or file, where the text would otherwise sit in the buffer while the loop
  // runs.
  std::printf("%s\n", linePath.c_str());
  std::fflush(stdout);
  if (!device::RunLoop(signalFd, line.Fd(), [&] { return line.OnReadable(); }, scheduler,
                       [&] { restarts.RestartPending(); })) {
    return Fail(EXIT_RUNTIME_ERROR, "the serial line has gone");
  }
  return 0;
}

int RunOnUdp(const device::Options& options, device::Simulator& simulator, device::FrameLog& log, int signalFd) {
  // Declared before the front end, so destroyed after it. Late replies still queued at shutdown
  // capture the front end, but the scheduler drops them without running them, so none uses a
  // closed socket.
  device::Scheduler scheduler;
  device::UdpFrontEnd udp(simulator, scheduler, log);
  // The callback captures udp by reference, so udp must be declared before restarts and outlive
  // it.
  device::Restarts restarts(simulator, scheduler, log, options.restartAfter, [&](std::size_t index, protocol::Ipv4 before) {
    udp.FollowMove(index, before, options.assignAddresses);
  });
  if (const posix::Status opened = udp.Open(options.bindAddress, options.port); !opened) {
    return Fail(EXIT_RUNTIME_ERROR, opened.Why());
  }
  if (options.bindAddress != 0 && simulator.Devices().Reached(options.bindAddress).empty()) {
    std::fprintf(stderr, "chronel-device: warning: no device plays %s, so nothing sent there is answered\n",
                 protocol::FormatIpv4(options.bindAddress).c_str());
  }
  // The port comes from the socket, not the options: with port 0 the system has picked one during
  // Open.
  std::printf("listening on %s:%u (%zu devices)\n", protocol::FormatIpv4(options.bindAddress).c_str(),
              static_cast<unsigned>(udp.Port()), simulator.Devices().Size());
  std::fflush(stdout);
  // A UDP socket has no far end that hangs up, so the wrapper reports true after each read.
  device::RunLoop(signalFd, udp.Fd(), [&] { udp.OnReadable(); return true; }, scheduler,
                  [&] { restarts.RestartPending(); });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = device::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) return Fail(EXIT_BAD_OPTION, options.Why() + " (see --help)");
  if (options->help) {
    std::fputs(device::UsageText().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("chronel-device %s\n", CHRONEL_VERSION);
    return 0;
  }
  // Done before the log, the devices and the front end exist: a SIGTERM during start-up then stays
  // pending and is read by the loop, instead of killing the process halfway.
  const posix::Result<int> signals = device::OpenSignals();
  if (!signals) return Fail(EXIT_RUNTIME_ERROR, signals.Why());
  const int signalFd = *signals;
  device::FrameLog log;
  if (!options->logTarget.empty()) {
    if (const posix::Status opened = log.Open(options->logTarget); !opened) return Fail(EXIT_RUNTIME_ERROR, opened.Why());
  }
  device::Simulator simulator = MakeSimulator(*options);
  const bool onLine = options->pty || !options->serialPath.empty();
  const int status =
      onLine ? RunOnLine(*options, simulator, log, signalFd) : RunOnUdp(*options, simulator, log, signalFd);
  close(signalFd);
  return status;
}
