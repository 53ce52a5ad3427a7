// SPDX-License-Identifier: MIT
#include "ctl/Session.h"

#include <unistd.h>

#include <net/if.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <set>

#include "client/SerialLink.h"
#include "client/UdpLink.h"
#include "ctl/ExitCodes.h"
#include "ctl/TerminalText.h"
#include "net/DeviceAddress.h"
#include "net/SerialTarget.h"
#include "posix/ComDeviceTable.h"
#include "posix/LineDisconnected.h"
#include "posix/LineSpeed.h"
#include "posix/SerialDevicePath.h"
#include "protocol/Settings.h"

namespace ctl {
namespace {

// Whether a progress line is on the terminal now: an interrupt takes it
// down before the process ends, so no stale "searching..." is left behind.
volatile std::sig_atomic_t progressShown = 0;
// Carriage return, then the terminal's erase to the end of the line. It is an array, not a
// pointer, so that the signal handler can take its length with sizeof.
constexpr char WIPE[] = "\r\033[K";

// Runs as a signal handler, so it keeps to write and raise, which are async-signal-safe; stdio is
// not. The signal stays blocked while its handler runs, so the one raised here takes effect on
// return.
void WipeAndEnd(int signal) {
  if (progressShown) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, WIPE, sizeof WIPE - 1);
  }
  raise(signal);  // the default action again (SA_RESETHAND): ends as an interrupted program does
}

// Installs the handler once per process, however many progress lines there are. Each signal's
// present disposition is read first, because setting a handler would undo an inherited "ignore",
// such as the one nohup-like launchers rely on for their children.
void WipeOnInterrupt() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;  // a signal this process was told to ignore stays ignored
    struct sigaction action {};
    action.sa_handler = WipeAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}

// Progress on a terminal only: one line, rewritten in place, at most ten
// times a second, wiped at the end or on an interrupt.
class ProgressLine {
 public:
  // A text that comes within 100 ms of the last one shown is dropped, not kept for later, so
  // callers may call this for each datagram without slowing the work.
  void Show(const std::string& text) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    // Waits until there is a line to take down, so a run that shows no progress keeps the signal
    // handling it started with.
    WipeOnInterrupt();
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    progressShown = 1;
  }
  // The flag belongs to the process, not to this object, as there is one terminal line to wipe.
  // With nothing shown this writes nothing, so it may be called at the end of work too short to
  // have had a line. The flag is cleared last: an interrupt in between merely wipes twice.
  void Wipe() {
    if (!progressShown) return;
    std::fputs(WIPE, stderr);
    std::fflush(stderr);
    progressShown = 0;
  }

 private:
  std::chrono::steady_clock::time_point last_{};
};

constexpr std::size_t PROGRESS_FROM = 20;  // fewer devices than this finish too soon to need it

}  // namespace

// The options are bound to the fields of `options`, which are written during parsing, so the
// struct must outlive that. The defaults shown in the help are the values the fields hold at this
// call.
void AddGlobalOptions(CLI::App& app, GlobalOptions& options) {
  app.add_flag("--trace", options.trace, "Print every frame sent and received, as timestamped hex with the peer, on standard error");
  app.add_option("--timeout", options.timeoutMs,
                 "Milliseconds to wait for a device's first reply before sending again; later tries wait as the "
                 "device's own round trips say, but a device counts as silent only after (1 + --retries) times this")
      ->check(CLI::Range(1, 60000))
      ->capture_default_str();
  app.add_option("--retries", options.retries, "Sends after the first one before a device counts as silent")
      ->check(CLI::Range(0, 20))
      ->capture_default_str();
  app.add_option("--in-flight", options.inFlight,
                 "Most devices talked to at once: the engine starts at 64 (or this, when lower), takes one more "
                 "with each answer and halves when answers stop coming")
      ->check(CLI::Range(1, 4096))
      ->capture_default_str();
  app.add_option("--min-timeout", options.minTimeoutMs,
                 "Least milliseconds before asking a device again once its round trips are known")
      ->check(CLI::Range(1, 60000))
      ->capture_default_str();
  app.add_option("--max-timeout", options.maxTimeoutMs,
                 "Most milliseconds before asking a device again, doubled waits included (never below --timeout)")
      ->check(CLI::Range(1, 60000))
      ->capture_default_str();
  app.add_option("--port", options.devicePort, "UDP port the devices answer on")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  app.add_option("--local-port", options.localPort,
                 "Local UDP port to send from; 0 lets the system pick one, which needs no privilege (devices "
                 "answer the port a request came from). A port below 1024 needs root or CAP_NET_BIND_SERVICE")
      ->capture_default_str();
}

void AddFormatOption(CLI::App& command, std::string& format) {
  command.add_option("--format", format, "Output format: table, csv or json")
      ->check(CLI::IsMember({"table", "csv", "json"}))
      ->capture_default_str();
}

void TraceToStandardError(const client::TraceEvent& event) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The second and its fraction come from the same reading of the clock, so they always belong
  // together. The remainder keeps the part below one second, and the six-digit padding below
  // prints 42 microseconds as .000042.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &utc);
  const char* arrow = event.direction == client::TraceDirection::Sent       ? "-> "
                      : event.direction == client::TraceDirection::Received ? "<- "
                                                                            : "<- (ignored) ";
  std::string hex;
  for (std::size_t i = 0; i < event.length; ++i) {
    // Room for a space, two hex digits and the terminating null. The first byte goes without the
    // space, so bytes 10 and 255 read "0A FF".
    char pair[4];
    std::snprintf(pair, sizeof pair, i ? " %02X" : "%02X", event.bytes[i]);
    hex += pair;
  }
  std::fprintf(stderr, "%s.%06lldZ %s%s  %s\n", stamp, static_cast<long long>(micros), arrow,
               TerminalText(event.peer).c_str(), hex.c_str());
}

// `label` only serves the progress line. Tracing and progress exclude each other, as PersonWatches
// is false while tracing; a line rewritten in place would be torn apart by trace lines on the same
// stream.
client::ExchangeOptions ExchangeOptionsFor(const GlobalOptions& options, const std::string& label) {
  client::ExchangeOptions exchange;
  exchange.timeout = std::chrono::milliseconds(options.timeoutMs);
  exchange.retries = options.retries;
  exchange.maxInFlight = options.inFlight;
  exchange.minTimeout = std::chrono::milliseconds(options.minTimeoutMs);
  exchange.maxTimeout = std::chrono::milliseconds(options.maxTimeoutMs);
  if (options.trace) {
    exchange.trace = TraceToStandardError;
    exchange.counted = [](const client::ExchangeCounts& counts) {
      std::fprintf(stderr, "exchanges: %zu tries (%zu sent again), %zu duplicates, %zu late after a resend, %zu stray; "
                   "at most %zu in flight\n",
                   counts.tries, counts.resends, counts.duplicates, counts.lateAfterResend, counts.stray,
                   counts.mostInFlight);
    };
  }
  if (PersonWatches(options)) {
    // Shared because the callback outlives this function and a std::function may be copied: all
    // copies then keep one ten-times-a-second limit.
    auto line = std::make_shared<ProgressLine>();
    exchange.progress = [line, label](std::size_t done, std::size_t total) {
      // Comes before the size test and covers a total of 0 as well; the last call must take the
      // line down so that later messages start on a clean one.
      if (done >= total) return line->Wipe();
      if (total >= PROGRESS_FROM) line->Show(label + " " + std::to_string(done) + "/" + std::to_string(total));
    };
  }
  return exchange;
}

// Looks at standard error, where the progress goes, not at standard output: a table piped into a
// file still leaves the progress on the terminal.
bool PersonWatches(const GlobalOptions& options) { return !options.trace && isatty(STDERR_FILENO); }

std::function<void(std::size_t sent, std::size_t total, std::size_t heard)> SearchProgressFor(
    const GlobalOptions& options, std::size_t addresses, int rounds, int rate, std::size_t sources,
    std::chrono::milliseconds wait) {
  // An empty function stands for "no progress". Zero addresses must end here, since the callback
  // divides by their number.
  if (!PersonWatches(options) || addresses == 0) return {};
  using Seconds = std::chrono::duration<double>;
  // At least one round, because the wait is divided by it just below.
  rounds = std::max(1, rounds);
  // As the search's schedule spends its time: each address costs one
  // datagram from each source at the rate, each round is followed by an
  // equal share of the wait. Later rounds skip the addresses that answered,
  // so this is the most that is left.
  const Seconds perAddress = rate > 0 ? Seconds(static_cast<double>(std::max<std::size_t>(1, sources)) / rate) : Seconds(0);
  const Seconds spacing = Seconds(wait) / rounds;
  auto line = std::make_shared<ProgressLine>();
  // Captures by value, as the function is called after this one has returned; the copied pointer
  // keeps the progress line alive.
  return [=](std::size_t sent, std::size_t total, std::size_t heard) {
    if (sent >= total) return line->Wipe();
    if (total < PROGRESS_FROM) return;
    // `sent` runs on over all rounds, so the quotient is the round, from 0, and the remainder the
    // place in it. With 1000 addresses, 3 rounds, 100 a second from one source and a wait of 3 s,
    // 1200 sent of 3000 is round 2, address 200: 1800 sends at 0.01 s plus 2 shares of 1 s leave
    // about 20 s.
    const std::size_t round = sent / addresses;
    const Seconds left = perAddress * static_cast<double>(total - sent) + spacing * static_cast<double>(rounds - round);
    std::string text = "searching: ";
    if (rounds > 1) text += "round " + std::to_string(round + 1) + " of " + std::to_string(rounds) + ", ";
    text += std::to_string(sent % addresses) + " of " + std::to_string(addresses) + " addresses, " +
            std::to_string(heard) + (heard == 1 ? " device" : " devices") + ", about " +
            std::to_string(static_cast<long long>(std::ceil(left.count()))) + " s left";
    line->Show(text);
  };
}

// Each refusal is explained here on standard error, so a caller that gets nullopt has only a
// status left to return.
std::optional<protocol::Ipv4> ParseDevice(const std::string& text) {
  const auto address = protocol::ParseIpv4(text);
  if (!address) {
    Diagnose("'" + text + "' is not a device address (dotted IPv4, e.g. 198.18.0.10)");
    return std::nullopt;
  }
  const net::DeviceAddressProblem problem = net::CheckDeviceAddress(*address, net::LocalSubnetBroadcasts());
  if (problem != net::DeviceAddressProblem::None) {
    Diagnose(text + ": " + net::DescribeDeviceAddressProblem(problem));
    return std::nullopt;
  }
  return *address;
}

// `link` is set only on success, and failures have been explained by the time this returns. An
// empty `from` leaves the local address 0, the wildcard, so the system picks the source by its
// routes.
int OpenUdp(const GlobalOptions& options, const std::string& from, std::unique_ptr<client::Link>& link) {
  protocol::Ipv4 local = 0;
  if (!from.empty()) {
    std::vector<net::LocalIpv4Address> chosen;
    // false asks for a single address, and EXIT_ALL_DONE comes with at least one, so taking the
    // first below needs no check.
    if (const int status = ResolveFrom(from, false, chosen); status != EXIT_ALL_DONE) return status;
    local = chosen[0].address;
  }
  auto udp = std::make_unique<client::UdpLink>();
  if (const posix::Status opened = udp->Open(local, options.localPort, ""); !opened) {
    DiagnoseOpenFailure(options, opened.Why());
    return EXIT_NO_NETWORK;
  }
  link = std::move(udp);
  return EXIT_ALL_DONE;
}

namespace {

std::string Listing(const std::vector<net::LocalIpv4Address>& addresses, bool withNames) {
  std::string text;
  for (const net::LocalIpv4Address& local : addresses) {
    text += (text.empty() ? "" : ", ") + (withNames ? local.interfaceName + " " : "") + protocol::FormatIpv4(local.address);
  }
  return text;
}

// Says once per text what an interface stood for (apply resolves --from for
// its search and again for its changes).
void SayOnce(const std::string& from, const std::string& what) {
  // Lives as long as the process. The key is the --from text, not the message, so the first
  // message for a text is the one printed.
  static std::set<std::string> said;
  if (said.insert(from).second) Diagnose(what);
}

}  // namespace

// Tries `from` as an address first and as an interface name only when it does not parse. The name
// branch appends to `chosen` and then judges by its size, so `chosen` must come in empty. A wrong
// name or address ends as bad usage; a machine or interface with no address to offer ends as no
// network.
int ResolveFrom(const std::string& from, bool several, std::vector<net::LocalIpv4Address>& chosen) {
  std::vector<net::LocalIpv4Address> local;
  int error = 0;
  const bool listed = net::ListLocalIpv4Addresses(local, &error);
  const std::string choices = local.empty() ? "" : " (this machine has " + Listing(local, true) + "; see chronelctl adapters)";
  if (const auto address = protocol::ParseIpv4(from)) {
    const bool loopback = (*address >> 24) == 127;
    const bool own = std::any_of(local.begin(), local.end(), [&](const auto& l) { return l.address == *address; });
    // When the list cannot be had, binding is left to tell.
    if (!listed || loopback || own) {
      chosen = {net::LocalIpv4Address{"", *address, 0}};
      return EXIT_ALL_DONE;
    }
    // Not a mistyped option: with no address to choose from, no other --from would help, hence the
    // different status.
    if (local.empty()) {
      Diagnose("cannot bind " + from + ": no interface but loopback has an IPv4 address (chronelctl doctor explains)");
      return EXIT_NO_NETWORK;
    }
    Diagnose("--from " + from + " is no address of this machine" + choices);
    return EXIT_BAD_USAGE;
  }
  for (const net::LocalIpv4Address& address : local) {
    if (address.interfaceName == from) chosen.push_back(address);
  }
  if (chosen.empty()) {
    // A nonzero index means the system knows the interface, which tells one that merely lacks an
    // IPv4 address from a misspelt name.
    if (listed && if_nametoindex(from.c_str()) != 0) {
      Diagnose("--from " + from + ": this interface has no IPv4 address to send from" + choices);
      return EXIT_NO_NETWORK;
    }
    Diagnose("--from '" + from + "' is neither an address nor an interface of this machine" + choices);
    return EXIT_BAD_USAGE;
  }
  const std::string all = Listing(chosen, false);
  if (chosen.size() == 1) {
    SayOnce(from, "--from " + from + " stands for " + all);
  } else if (several) {
    SayOnce(from, "--from " + from + " stands for its " + std::to_string(chosen.size()) + " addresses: " + all);
  } else {
    SayOnce(from, "--from " + from + " stands for " + protocol::FormatIpv4(chosen[0].address) + ", the first of its " +
                      std::to_string(chosen.size()) + " addresses (" + all + "); name another with --from ADDRESS");
    // Cut down only after the message has counted and listed them all.
    chosen.resize(1);
  }
  return EXIT_ALL_DONE;
}

std::string PrivilegedPortAdvice(std::uint16_t port) {
  return "port " + std::to_string(port) +
         " is privileged: run as root, or give chronelctl CAP_NET_BIND_SERVICE (setcap cap_net_bind_service=ep "
         "$(command -v chronelctl)), or leave --local-port at its default 0, which needs neither";
}

void DiagnoseOpenFailure(const GlobalOptions& options, const std::string& error) {
  Diagnose(error);
  // The error arrives as text, so a refusal is known by the system's own wording for EACCES inside
  // it. The advice depends on the opener putting that wording in its message.
  const bool refused = error.find(std::strerror(EACCES)) != std::string::npos;
  if (refused && options.localPort != 0 && options.localPort < 1024) Diagnose(PrivilegedPortAdvice(options.localPort));
}

// `many` lifts the limit on DEVICE. Even the single form may be left out, because --serial can
// stand in for it; OpenTargets settles which of the two was given.
void AddTargetOptions(CLI::App& command, TargetArguments& arguments, bool many) {
  if (many) {
    command.add_option("DEVICE", arguments.devices, "Device addresses (unicast IPv4)");
  } else {
    command.add_option("DEVICE", arguments.devices, "Device address (unicast IPv4)")->expected(0, 1);
  }
  command.add_option("--serial", arguments.serial,
                     "The device on this serial line instead: COMn or /dev/PATH, with optional :BAUD");
  command.add_option("--from", arguments.from, "Local address to send from, or an interface (its first address)");
}

// Fills `targets` for either kind of line, with `peers` and `names` in step: the same index means
// the same device in both. A serial target takes no --from into account. The cheap checks of the
// command line come first and give EXIT_BAD_USAGE; what depends on this machine comes after and
// gives EXIT_NO_NETWORK.
int OpenTargets(const GlobalOptions& options, const TargetArguments& arguments, Targets& targets) {
  const std::vector<std::string>& devices = arguments.devices;
  const std::string& serial = arguments.serial;
  const std::string& from = arguments.from;
  if (!serial.empty()) {
    if (!devices.empty()) {
      Diagnose("--serial talks to the one device on the line: name no DEVICE with it");
      return EXIT_BAD_USAGE;
    }
    const auto target = ParseSerialTarget(serial);
    if (!target) {
      Diagnose("--serial '" + serial + "' is not COMn or a /dev/ path, with an optional :BAUD");
      return EXIT_BAD_USAGE;
    }
    // A speed no line runs at is a mistake on the command line, whatever the
    // line: refused before anything is looked up or opened.
    if (!posix::LineSpeedOf(target->baudRate)) {
      Diagnose("--serial '" + serial + "': no serial line runs at " + std::to_string(target->baudRate) +
               " baud (the speeds: " + posix::LineSpeedsText() + ")");
      return EXIT_BAD_USAGE;
    }
    // A nonzero port number is the COMn form and has to be mapped to a path; 0 means that a path
    // was given.
    const std::string path = target->portNumber != 0 ? posix::DevicePathForCom(target->portNumber) : target->devicePath;
    if (path.empty()) {
      Diagnose(serial + " names no serial device here");
      return EXIT_NO_NETWORK;
    }
    // The same rule as the dialog's: only a serial line or a pty slave, never
    // a terminal, the console or whatever a planted link points to.
    const posix::SerialPathCheck check = posix::CheckSerialDevicePath(path);
    if (check.verdict != posix::SerialPathVerdict::Serial) {
      Diagnose(path + ": " + posix::SerialPathVerdictText(check.verdict));
      return EXIT_NO_NETWORK;
    }
    auto line = std::make_unique<client::SerialLink>();
    // Opens the resolved path that came out of the check, not the one that went in, so what was
    // judged is what is opened. Messages and the table keep `path`.
    if (const posix::Status opened = line->Open(check.resolvedPath, target->baudRate); !opened) {
      Diagnose(opened.Why());
      return EXIT_NO_NETWORK;
    }
    targets.link = std::move(line);
    // A line has one device at its end and no address to tell it by, so a default peer fills the
    // place.
    targets.peers = {client::Peer{}};
    targets.names = {path};
    targets.serial = true;
    return EXIT_ALL_DONE;
  }
  if (devices.empty()) {
    Diagnose("name at least one DEVICE, or --serial PORT");
    return EXIT_BAD_USAGE;
  }
  for (const std::string& text : devices) {
    const auto address = ParseDevice(text);
    // One bad address refuses the whole command, before a socket is opened for the good ones.
    if (!address) return EXIT_BAD_USAGE;
    const client::Peer peer{*address, options.devicePort};
    // An address given twice is talked to once, at its first place. Leaving before both push_back
    // calls keeps the two lists in step.
    if (std::find(targets.peers.begin(), targets.peers.end(), peer) != targets.peers.end()) continue;
    targets.peers.push_back(peer);
    targets.names.push_back(protocol::FormatIpv4(*address));
  }
  return OpenUdp(options, from, targets.link);
}

// When the network is at fault the empty table is still written, so a program reading CSV or JSON
// gets well-formed output; a usage error leaves standard output empty. `format` must be one that
// AddFormatOption accepts, since the parse result is used unchecked.
int EndWithoutResults(int status, const Table& empty, const std::string& format) {
  if (status == EXIT_NO_NETWORK) WriteTable(stdout, empty, *ParseFormat(format), false);
  return status;
}

// Call it after the exchange, with the status that would otherwise be returned. Only a serial link
// is asked whether it was lost; a loss replaces that status, success included, because the line
// went away whatever was answered before.
int StatusAfterTalking(const Targets& targets, int status) {
  if (!targets.serial || !targets.link->Lost()) return status;
  const std::string& path = targets.names[0];
  Diagnose(posix::SerialLineDisconnectedText(posix::ComNumberForDevice(path), path));
  return EXIT_NO_NETWORK;
}

}  // namespace ctl
