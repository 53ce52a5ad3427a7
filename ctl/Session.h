// SPDX-License-Identifier: MIT
#pragma once
// What every chronelctl command shares: the global options, the link it
// talks through (a UDP socket or a serial line), the devices named on the
// command line, tracing and progress on standard error.

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "client/Client.h"
#include "ctl/Output.h"
#include "net/LocalInterfaces.h"

namespace ctl {

struct GlobalOptions {
  bool trace = false;
  int timeoutMs = 500;
  int retries = 2;
  std::uint16_t devicePort = protocol::DEVICE_UDP_PORT;
  // Devices answer the port a request came from, so any port the system
  // picks serves and needs no privilege; a fixed one is used when asked for.
  std::uint16_t localPort = 0;
  // The engine's limits (client/Exchange.h says what each bounds).
  std::size_t inFlight = client::ExchangeOptions{}.maxInFlight;
  int minTimeoutMs = static_cast<int>(client::ExchangeOptions{}.minTimeout.count());
  int maxTimeoutMs = static_cast<int>(client::ExchangeOptions{}.maxTimeout.count());
};

void AddGlobalOptions(CLI::App& app, GlobalOptions& options);
// --format on a command; the value is checked by CLI11.
void AddFormatOption(CLI::App& command, std::string& format);

// The exchange settings of the global options, with tracing to standard
// error when --trace is given and a progress line labelled `label` when
// standard error is a terminal.
client::ExchangeOptions ExchangeOptionsFor(const GlobalOptions& options, const std::string& label);
void TraceToStandardError(const client::TraceEvent& event);

// The progress of a search, on one line of standard error when it is a
// terminal (and no --trace): round, addresses done of `addresses`, devices
// heard so far and about how long is left, for a search of `rounds` rounds
// over `wait` at `rate` datagrams a second (0: no limit) from `sources`
// local addresses. Empty when there is no terminal to show it on.
std::function<void(std::size_t sent, std::size_t total, std::size_t heard)> SearchProgressFor(
    const GlobalOptions& options, std::size_t addresses, int rounds, int rate, std::size_t sources,
    std::chrono::milliseconds wait);

// Whether standard error is a terminal a person reads (and no --trace
// fills it): for lines that only a person needs, such as a summary.
bool PersonWatches(const GlobalOptions& options);

// The local addresses --from names: an IPv4 address of this machine (any
// 127/8 address counts), or an interface by name, which stands for its IPv4
// addresses in the system's order (with `several`, all of them; otherwise
// the first). What an interface stood for is said on standard error. Says
// why not, and gives EXIT_BAD_USAGE for a name or address this machine does
// not have, EXIT_NO_NETWORK when it has no address but loopback; else
// EXIT_ALL_DONE.
int ResolveFrom(const std::string& from, bool several, std::vector<net::LocalIpv4Address>& chosen);

// Where show, set and reset talk: the devices named (DEVICE...) over one UDP
// socket, or the one device on --serial PORT[:BAUD].
struct Targets {
  std::unique_ptr<client::Link> link;
  std::vector<client::Peer> peers;
  std::vector<std::string> names;  // as printed: the dotted address, or the serial line
  bool serial = false;
};

// What names the targets on the command line.
struct TargetArguments {
  std::vector<std::string> devices;
  std::string serial;
  std::string from;
};

// DEVICE (one, or with `many` several), --serial and --from on a command.
void AddTargetOptions(CLI::App& command, TargetArguments& arguments, bool many);

// Fills `targets`; on a problem says why on standard error and gives the
// exit status (EXIT_BAD_USAGE or EXIT_NO_NETWORK), else EXIT_ALL_DONE.
int OpenTargets(const GlobalOptions& options, const TargetArguments& arguments, Targets& targets);

// The exit status of a command that ends before it has results. One that
// ends for want of a network still writes its table, empty, so JSON output
// parses; a bad command line writes nothing.
int EndWithoutResults(int status, const Table& empty, const std::string& format);

// The exit status of a command that has talked to `targets`: when its
// serial line went away meanwhile, EXIT_NO_NETWORK, said on standard error
// in the dialog's words; otherwise `status`.
int StatusAfterTalking(const Targets& targets, int status);

// Opens a UDP socket bound to `from` (any address when empty; see ResolveFrom).
int OpenUdp(const GlobalOptions& options, const std::string& from, std::unique_ptr<client::Link>& link);

// Says why a UDP socket could not be opened on --local-port, and, when the
// port needs a privilege this process lacks, the ways out.
void DiagnoseOpenFailure(const GlobalOptions& options, const std::string& error);
// The ways out when `port` is below 1024 and binding it was refused.
std::string PrivilegedPortAdvice(std::uint16_t port);

// A DEVICE text: a dotted IPv4 address of one host. Says why not on stderr.
std::optional<protocol::Ipv4> ParseDevice(const std::string& text);

}  // namespace ctl
