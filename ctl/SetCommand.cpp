// SPDX-License-Identifier: MIT
// chronelctl set: send configuration commands to one device, report each
// acknowledgement, and with --verify read the settings back.
#include "ctl/Changes.h"
#include "ctl/Commands.h"
#include "ctl/ExitCodes.h"
#include "net/DeviceAddress.h"
#include "net/HostAddress.h"
#include "protocol/Settings.h"

namespace ctl {
namespace {

// Turns one command line into a list of changes, sends them to a single target and prints one
// table row per change. CLI11 writes the parsed options into the SetArguments that AddSetCommand
// shares with its callback, and the callback runs RunSet, leaving the exit status in Run. RunSet
// lets WantedFrom settle the values before a link is opened, then probes for a shared address,
// configures, reads back on request and judges each change.
struct SetArguments {
  TargetArguments target;
  std::string ip, mask, gateway;
  bool dhcp = false;
  bool isStatic = false;
  bool verify = false;
  std::string format = "table";
};

// The wanted settings, or the exit status of a value that is refused.
std::optional<Wanted> WantedFrom(const SetArguments& arguments) {
  Wanted wanted;
  // The two arrays run in parallel: entry i of `texts` is parsed into entry i of `slots`, so both
  // must keep the same order.
  const std::pair<const char*, const std::string*> texts[] = {
      {"ip", &arguments.ip}, {"mask", &arguments.mask}, {"gateway", &arguments.gateway}};
  std::optional<protocol::Ipv4>* slots[] = {&wanted.ip, &wanted.mask, &wanted.gateway};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& [field, text] = texts[i];
    // An empty text counts as an option not given, and its slot stays unset.
    if (text->empty()) continue;
    // The slot's address picks the parser: 24 is accepted for --mask as a prefix length, but
    // refused for --ip, which needs a dotted address.
    const bool mask = slots[i] == &wanted.mask;
    const auto value = mask ? net::ParseMask(*text) : protocol::ParseIpv4(*text);
    if (!value) {
      Diagnose(std::string("--") + field + " '" + *text +
               (mask ? "' is neither a dotted mask nor a prefix length (255.255.255.0 or 24)" : "' is not a dotted IPv4 address"));
      return std::nullopt;
    }
    *slots[i] = *value;
  }
  if (arguments.dhcp) wanted.mode = protocol::AddressMode::Dhcp;
  if (arguments.isStatic) wanted.mode = protocol::AddressMode::Static;
  // This test comes after the mode is set because --dhcp or --static alone is enough to send.
  if (wanted.Empty()) {
    Diagnose("nothing to set: give --ip, --mask, --gateway, --dhcp or --static");
    return std::nullopt;
  }
  // The check needs the values together, so it waits until all are parsed; an empty text means no
  // objection.
  if (const std::string problem = CheckWanted(wanted); !problem.empty()) {
    Diagnose(problem + "; nothing was sent");
    return std::nullopt;
  }
  return wanted;
}

int RunSet(const GlobalOptions& options, const SetArguments& arguments) {
  const auto wanted = WantedFrom(arguments);
  if (!wanted) return EXIT_BAD_USAGE;
  // Built before the target is opened, so that a run ending for want of a network still has its
  // columns to write.
  Table table{{"device", "field", "value", "acknowledgement", "verified", "error"}, {}};
  Targets targets;
  if (const int status = OpenTargets(options, arguments.target, targets); status != EXIT_ALL_DONE) {
    return EndWithoutResults(status, table, arguments.format);
  }
  const client::ExchangeOptions exchange = ExchangeOptionsFor(options, "setting");
  const std::vector<client::Change> changes = ChangesFor(*wanted);
  // Two devices answering at one address would both take the change, or
  // either: it is not sent.
  if (!targets.serial) {
    const auto macs = client::HearMacs(*targets.link, {targets.peers[0]}, exchange)[0];
    // No MAC heard does not stop the command: only two or more do, and a silent device goes on to
    // Configure.
    if (macs.size() > 1) {
      const std::string why = client::DescribeSharedAddress(macs) + "; nothing was sent";
      Diagnose(targets.names[0] + ": " + why);
      for (const client::Change& change : changes) {
        table.rows.push_back({targets.names[0], FieldName(change.command), ValueText(change),
                              client::DescribeAcknowledgement(client::Acknowledgement::NotSent), "", why});
      }
      // The dereference relies on CLI11 having checked the format through AddFormatOption.
      WriteTable(stdout, table, *ParseFormat(arguments.format), ColourWanted());
      return EXIT_SOME_FAILED;
    }
  }
  const client::ConfigureResult result = client::Configure(*targets.link, {{targets.peers[0], changes}}, exchange)[0];

  std::optional<client::SettingsResult> readBack;
  if (arguments.verify) {
    readBack = client::ReadSettings(*targets.link, {targets.peers[0]}, exchange)[0];
    // A device that took its new address at once answers only there.
    if (!readBack->settings && wanted->ip && !targets.serial) {
      auto atNewAddress = client::ReadSettings(*targets.link, {{*wanted->ip, options.devicePort}}, exchange)[0];
      // The second reading replaces the first only when it holds settings; otherwise the first
      // one, with its error, is what gets judged.
      if (atNewAddress.settings) readBack = std::move(atNewAddress);
    }
  }

  bool allGood = true;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // `result.changes` is read by the same index as `changes`. Without --verify there is no
    // reading, and Judge is given a null pointer.
    const Verdict verdict = Judge(changes[i], result.changes[i], arguments.verify, readBack ? &*readBack : nullptr);
    // One bad verdict decides the exit status, but the loop goes on so that every change gets its
    // row.
    allGood = allGood && verdict.ok;
    if (!verdict.ok) Diagnose(targets.names[0] + ": " + verdict.detail);
    table.rows.push_back({targets.names[0], FieldName(changes[i].command), ValueText(changes[i]),
                          client::DescribeAcknowledgement(result.changes[i].acknowledgement), verdict.verified,
                          verdict.detail});
  }
  WriteTable(stdout, table, *ParseFormat(arguments.format), ColourWanted());
  return StatusAfterTalking(targets, allGood ? EXIT_ALL_DONE : EXIT_SOME_FAILED);
}

}  // namespace

void AddSetCommand(CLI::App& app, Run& run) {
  // The options are bound to these fields and the callback runs during parsing, after this
  // function has returned; the callback's copy of the pointer keeps them alive. `run` is captured
  // by reference, so it must outlive the parse.
  auto arguments = std::make_shared<SetArguments>();
  CLI::App* command = app.add_subcommand("set", "Change a device's address, mask, gateway or address mode");
  // With `many` false a single DEVICE is taken, which is why RunSet uses only the first peer and
  // name.
  AddTargetOptions(*command, arguments->target, false);
  command->add_option("--ip", arguments->ip, "New IPv4 address (one host's: not broadcast, 0/8, 127/8, 224/4 or 240/4)");
  command->add_option("--mask", arguments->mask,
                      "New subnet mask, dotted or as a prefix length (24 or /24; contiguous, at most " +
                          protocol::FormatIpv4(protocol::LARGEST_MASK) + ")");
  command->add_option("--gateway", arguments->gateway, "New gateway");
  auto* dhcp = command->add_flag("--dhcp", arguments->dhcp, "Take the address from DHCP");
  command->add_flag("--static", arguments->isStatic, "Use the static address")->excludes(dhcp);
  command->add_flag("--verify", arguments->verify, "Read the settings back and say whether the device holds them");
  AddFormatOption(*command, arguments->format);
  command->footer(
      "Commands go out mode first, then mask, gateway and the address last. Each acknowledgement is\n"
      "reported: success, failure, or \"takes effect after restart\". With --verify a change that takes\n"
      "effect after a restart and does not read back yet is \"pending\", not failed. Over UDP the address\n"
      "is first asked its MAC, for --timeout: when devices with different MACs answer there, nothing\n"
      "is sent and they are named (exit status 1).");
  command->callback([&run, arguments] { run.exitCode = RunSet(run.global, *arguments); });
}

}  // namespace ctl
