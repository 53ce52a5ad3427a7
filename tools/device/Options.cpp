// SPDX-License-Identifier: MIT
#include "tools/device/Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <set>

namespace device {
namespace {

// Turns command-line words into an Options value or a failure with a readable reason.
// DescribeCommandLine registers each option with CLI11; a value option calls its parser while the
// words are being read, and the parser writes into the shared Options or its reason ends up in
// refusal. ParseOptions then runs the checks that need the whole line: unknown words, options that
// exclude each other, device count and duplicate addresses. UsageText registers the same options
// to print the help, so parsing and help share one description.
constexpr const char* DEFAULT_DEVICE = "198.18.0.10";

// Reads all fields first and applies them afterwards, so the defaults can be derived from ip
// wherever it stands in the text. A key given twice keeps its last value, and the first bad field
// ends the parse.
posix::Result<protocol::Settings> ParseDeviceOption(const std::string& text) {
  // ip=A,mask=M,gw=G,mac=XX:XX:XX:XX:XX:XX,mode=static|dhcp; all but ip optional.
  std::optional<protocol::Ipv4> ip, mask, gateway;
  std::optional<protocol::Mac> mac;
  std::optional<protocol::AddressMode> mode;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string field = text.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = field.find('=');
    // Without '=', equals is npos and substr(0, npos) is the whole field; the value is then empty
    // and left to the key's parser to judge.
    const std::string key = field.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : field.substr(equals + 1);
    bool good = true;
    if (key == "ip") {
      good = (ip = protocol::ParseIpv4(value)).has_value();
    } else if (key == "mask") {
      good = (mask = protocol::ParseIpv4(value)).has_value();
    } else if (key == "gw") {
      good = (gateway = protocol::ParseIpv4(value)).has_value();
    } else if (key == "mac") {
      good = (mac = protocol::ParseMac(value)).has_value();
    } else if (key == "mode") {
      good = (mode = protocol::ModeFromName(value)).has_value();
    } else {
      good = false;
    }
    if (!good) return posix::Failed{"bad field '" + field + "' in --device (ip=, mask=, gw=, mac=, mode=static|dhcp)"};
  }
  if (!ip) return posix::Failed{"--device needs ip=ADDRESS"};
  protocol::Settings s = DefaultSettingsFor(*ip);
  if (mask) s.mask = *mask;
  if (gateway) s.gateway = *gateway;
  if (mac) s.mac = *mac;
  if (mode) s.mode = *mode;
  return s;
}

posix::Status AddRange(const std::string& range, std::vector<protocol::Settings>& devices) {
  const std::size_t dash = range.find('-');
  const auto first = protocol::ParseIpv4(range.substr(0, dash));
  const auto last = dash == std::string::npos ? first : protocol::ParseIpv4(range.substr(dash + 1));
  if (!first || !last || *last < *first) {
    return posix::Failed{"bad --devices '" + range + "' (FIRST-LAST, e.g. 198.18.0.10-198.18.0.12)"};
  }
  if (*last - *first >= MAX_DEVICES) {
    return posix::Failed{"--devices '" + range + "' is more than " + std::to_string(MAX_DEVICES) + " devices"};
  }
  for (protocol::Ipv4 a = *first;; ++a) {
    devices.push_back(DefaultSettingsFor(a));
    if (a == *last) break;
  }
  return posix::Done{};
}

// PATH[:BAUD]: digits after the last colon are the line's speed, which must
// be one a line takes; a path may hold colons of its own (by-path names do).
posix::Status ParseSerialOption(const std::string& text, Options& options) {
  // For /dev/ttyUSB0:9600 the speed is 9600. For a name ending in 0:1.0-port0 the tail is not all
  // digits, so the whole text is the path and the default speed stays. A colon with nothing after
  // it also remains part of the path.
  const std::size_t colon = text.rfind(':');
  const std::string speed = colon == std::string::npos ? "" : text.substr(colon + 1);
  if (speed.empty() || speed.find_first_not_of("0123456789") != std::string::npos) {
    options.serialPath = text;
    return posix::Done{};
  }
  unsigned baud = 0;
  const auto [end, failure] = std::from_chars(speed.data(), speed.data() + speed.size(), baud);
  // Digits can still overflow unsigned, which from_chars reports in failure. Options is written
  // after these checks, so a refused speed leaves it untouched.
  if (failure != std::errc{} || end != speed.data() + speed.size() || !posix::LineSpeedOf(baud)) {
    return posix::Failed{"bad --serial speed '" + speed + "' (one of " + posix::LineSpeedsText() + ")"};
  }
  options.serialPath = text.substr(0, colon);
  options.serialBaud = baud;
  return posix::Done{};
}

// The port: 0 to 65535 (0 lets the system choose).
posix::Status ParsePort(const std::string& text, Options& options) {
  unsigned int port = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), port);
  // Comparing end with the text's end refuses trailing characters such as 23x; from_chars itself
  // refuses empty text, a sign or a leading space. Reading into unsigned int lets 70000 be seen as
  // too large before the narrowing cast.
  if (failure != std::errc{} || end != text.data() + text.size() || port > 65535) {
    return posix::Failed{"bad --port '" + text + "' (0 to 65535; 0 lets the system choose)"};
  }
  options.port = static_cast<std::uint16_t>(port);
  return posix::Done{};
}

posix::Status ParseRestartAfter(const std::string& text, Options& options) {
  std::chrono::milliseconds::rep ms = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), ms);
  // The type is signed, so -5 parses and needs its own check; 0 is accepted, and 3600000 is the
  // largest value.
  if (failure != std::errc{} || end != text.data() + text.size() || ms < 0 || ms > MAX_RESTART_AFTER.count()) {
    return posix::Failed{"bad --restart-after '" + text + "' (0 to " + std::to_string(MAX_RESTART_AFTER.count()) +
                         " milliseconds)"};
  }
  options.restartAfter = std::chrono::milliseconds(ms);
  return posix::Done{};
}

posix::Status ParseBind(const std::string& text, Options& options) {
  const auto address = protocol::ParseIpv4(text);
  if (!address) return posix::Failed{"bad --bind address '" + text + "'"};
  options.bindAddress = *address;
  return posix::Done{};
}

// A device is added once its whole text has parsed. Duplicates and the total are left to
// ParseOptions, which sees the devices of every option together.
posix::Status AddDevice(const std::string& text, Options& options) {
  const posix::Result<protocol::Settings> device = ParseDeviceOption(text);
  if (!device) return posix::Failed{device.Why()};
  options.devices.push_back(*device);
  return posix::Done{};
}

posix::Status AddFault(const std::string& text, Options& options) {
  const posix::Result<FaultRule> rule = ParseFaultRule(text);
  if (!rule) return posix::Failed{rule.Why()};
  options.faults.push_back(*rule);
  return posix::Done{};
}

const std::string DEVICES_GROUP = "Devices (repeatable; default one device " + std::string(DEFAULT_DEVICE) + ")";
const std::string UDP_GROUP = "UDP (the default)";
const std::string LINE_GROUP = "Serial line (plays the first device only; no UDP)";
const std::string RESTART_GROUP = "Restarts";
const std::string DIAGNOSTICS_GROUP = "Diagnostics";

// The command line as CLI11 reads it, into `options`. Every value option
// takes its value at once, in the order given (devices keep that order; a
// later --port wins), through one of the parsers above, whose refusal ends
// the parse with its own words in `refusal`.
void DescribeCommandLine(CLI::App& app, Options& options, std::string& refusal) {
  // Removes CLI11's own help flag, which would end the parse with an exception; -h is registered
  // below as a plain flag that sets options.help.
  app.set_help_flag();
  app.allow_extras();  // an unknown option is named by ParseOptions
  app.get_formatter()->column_width(27);
  // Parsers are plain function pointers, so lambdas passed here must capture nothing. The
  // registered callback keeps references to options and refusal, so both must stay alive while app
  // parses.
  auto value = [&](const char* name, posix::Status (*parse)(const std::string&, Options&), const char* typeName,
                   const std::string& group, const std::string& description) {
    return app
        .add_option_function<std::string>(
            name,
            [&options, &refusal, parse](const std::string& text) {
              if (const posix::Status parsed = parse(text, options); !parsed) {
                // Stored before the throw because ParseOptions prefers this text to the
                // exception's own.
                refusal = parsed.Why();
                throw CLI::ValidationError(refusal);
              }
            },
            description)
        ->type_name(typeName)
        ->group(group)
        ->trigger_on_parse();
  };
  value("--devices", [](const std::string& text, Options& o) { return AddRange(text, o.devices); },
        "FIRST[-LAST]", DEVICES_GROUP,
        "devices on every address in the range, default settings\n"
        "(static, mask 255.255.255.0, gateway .1 of their /24,\n"
        "MAC 02:00 followed by the four address bytes)");
  value("--device", AddDevice, "ip=A[,mask=M][,gw=G][,mac=XX:XX:XX:XX:XX:XX][,mode=static|dhcp]", DEVICES_GROUP,
        "one device with its own factory settings");
  value("--port", ParsePort, "N", UDP_GROUP, "UDP port to answer on (default 23; 0: any, printed at start)");
  value("--bind", ParseBind, "ADDRESS", UDP_GROUP,
        "local address to bind (default 0.0.0.0, needed for broadcasts);\n"
        "every device address must be assigned to a local interface");
  value("--restart-after", ParseRestartAfter, "MS", RESTART_GROUP,
        "a device restarts MS milliseconds after the last setting it\n"
        "took (acknowledged with success or restart-required)");
  app.add_flag("--assign-addresses", options.assignAddresses,
               "after a restart onto an address no interface holds, add it,\n"
               "with the device's mask, to the interface of its old one\n"
               "(root; 198.18.0.0/15 only: for the lab's namespaces)")
      ->group(RESTART_GROUP);
  app.add_flag("--pty", options.pty, "create a pty pair and print the path of its slave side")->group(LINE_GROUP);
  value("--serial", ParseSerialOption, "PATH[:BAUD]", LINE_GROUP,
        "use this serial line, at BAUD bits per second (default " + std::to_string(posix::DEFAULT_LINE_BAUD) +
            ";\n8 data bits, no parity, 1 stop bit)");
  // The lambda returns posix::Status by name so that its type matches the function pointer;
  // returning Done alone would not convert.
  value("--log", [](const std::string& text, Options& o) { o.logTarget = text; return posix::Status(posix::Done{}); }, "FILE|-",
        DIAGNOSTICS_GROUP, "log every frame received and sent, in hex, with a timestamp");
  value("--fault", AddFault, "KIND[,dev=ADDRESS][,cmd=CODE][,share=PERCENT]", DIAGNOSTICS_GROUP,
        "misbehave (repeatable; matching faults combine); share:\n"
        "only that percentage of the devices, the same ones every\n"
        "run, spread over the range (delay=300,share=25). KIND:\n"
        "none, delay=MS, checksum, split, double, oversize[=BYTES],\n"
        "fail (status 1), status=N (acknowledgements only),\n"
        "restart (settings acknowledged with 0x04, kept for a restart)");
  app.add_flag("-h,--help", options.help, "this text")->group(DIAGNOSTICS_GROUP);
  app.add_flag("-v,--version", options.version, "the version")->group(DIAGNOSTICS_GROUP);
  app.footer(
      "At start one line goes to standard output: \"listening on ADDRESS:PORT (N devices)\",\n"
      "or for --pty the slave path. SIGINT or SIGTERM ends the simulator cleanly.\n"
      "\n"
      "A device reports a setting it took at once (with the fault restart: after\n"
      "its restart) and answers where it started until it restarts. SIGHUP\n"
      "restarts every device whose settings wait for a restart.\n"
      "After a restart a static device answers on its address, with its mask\n"
      "(for its subnet broadcast) and gateway; a device in DHCP mode is given\n"
      "its lease again and keeps what it ran with. Faults' dev= names a device\n"
      "by the address it started on. A new address must be local: added by\n"
      "hand, or by --assign-addresses.\n"
      "\n"
      "Exit status: 0 after SIGINT or SIGTERM, 1 when the socket or line cannot be opened,\n"
      "2 for a bad option.");
}

const char* DESCRIPTION =
    "Plays one or many Chronel devices: answers search, queries, settings and\n"
    "factory reset on UDP (one socket answers as every device, each from its own\n"
    "address), or plays one device on a serial line.";

}  // namespace

posix::Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  std::string refusal;
  CLI::App app(DESCRIPTION, "chronel-device");
  DescribeCommandLine(app, options, refusal);
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  // ArgumentMismatch derives from ParseError, so its handler has to come first. Refusals thrown by
  // the value callbacks are ParseErrors too and reach the second handler.
  try {
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& e) {
    // "--log: 1 required TEXT missing": the option named before the colon.
    const std::string what = e.what();
    return posix::Failed{what.substr(0, what.find(':')) + " needs a value"};
  } catch (const CLI::ParseError& e) {
    return posix::Failed{refusal.empty() ? e.what() : refusal};
  }
  if (!app.remaining().empty()) return posix::Failed{"unknown option '" + app.remaining().front() + "'"};
  if (options.pty && !options.serialPath.empty()) return posix::Failed{"--pty and --serial exclude each other"};
  // AddRange limits a single range; this limits the sum of ranges and single devices.
  if (options.devices.size() > MAX_DEVICES) {
    return posix::Failed{"more than " + std::to_string(MAX_DEVICES) + " devices"};
  }
  std::set<protocol::Ipv4> seen;
  for (const protocol::Settings& d : options.devices) {
    // insert tells in second whether the address was new, so an overlap between ranges, or with a
    // --device, stops at the first repeated address.
    if (!seen.insert(d.address).second) return posix::Failed{"device " + protocol::FormatIpv4(d.address) + " is given twice"};
  }
  // The default is added here and not preset in Options, where it would stay beside the devices
  // given.
  if (options.devices.empty()) options.devices.push_back(DefaultSettingsFor(*protocol::ParseIpv4(DEFAULT_DEVICE)));
  return options;
}

std::string UsageText() {
  // Nothing is parsed here; options and refusal exist because the registered callbacks and flags
  // refer to them.
  Options options;
  std::string refusal;
  CLI::App app(DESCRIPTION, "chronel-device");
  DescribeCommandLine(app, options, refusal);
  return app.help();
}

}  // namespace device
