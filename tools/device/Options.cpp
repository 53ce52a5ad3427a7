// SPDX-License-Identifier: MIT
#include "tools/device/Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <set>

namespace device {
namespace {

constexpr const char* DEFAULT_DEVICE = "198.18.0.10";

std::optional<DeviceSettings> ParseDeviceOption(const std::string& text, std::string* error) {
  // ip=A,mask=M,gw=G,mac=XX:XX:XX:XX:XX:XX,mode=static|dhcp; all but ip optional.
  std::optional<Ipv4> ip, mask, gateway;
  std::optional<Mac> mac;
  std::optional<AddressMode> mode;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string field = text.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = field.find('=');
    const std::string key = field.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : field.substr(equals + 1);
    bool good = true;
    if (key == "ip") {
      good = (ip = ParseIpv4(value)).has_value();
    } else if (key == "mask") {
      good = (mask = ParseIpv4(value)).has_value();
    } else if (key == "gw") {
      good = (gateway = ParseIpv4(value)).has_value();
    } else if (key == "mac") {
      good = (mac = ParseMac(value)).has_value();
    } else if (key == "mode") {
      good = (mode = protocol::ModeFromName(value)).has_value();
    } else {
      good = false;
    }
    if (!good) {
      *error = "bad field '" + field + "' in --device (ip=, mask=, gw=, mac=, mode=static|dhcp)";
      return std::nullopt;
    }
  }
  if (!ip) {
    *error = "--device needs ip=ADDRESS";
    return std::nullopt;
  }
  DeviceSettings s = DefaultSettingsFor(*ip);
  if (mask) s.mask = *mask;
  if (gateway) s.gateway = *gateway;
  if (mac) s.mac = *mac;
  if (mode) s.mode = *mode;
  return s;
}

bool AddRange(const std::string& range, std::vector<DeviceSettings>& devices, std::string* error) {
  const std::size_t dash = range.find('-');
  const auto first = ParseIpv4(range.substr(0, dash));
  const auto last = dash == std::string::npos ? first : ParseIpv4(range.substr(dash + 1));
  if (!first || !last || *last < *first) {
    *error = "bad --devices '" + range + "' (FIRST-LAST, e.g. 198.18.0.10-198.18.0.12)";
    return false;
  }
  if (*last - *first >= MAX_DEVICES) {
    *error = "--devices '" + range + "' is more than " + std::to_string(MAX_DEVICES) + " devices";
    return false;
  }
  for (Ipv4 a = *first;; ++a) {
    devices.push_back(DefaultSettingsFor(a));
    if (a == *last) break;
  }
  return true;
}

// PATH[:BAUD]: digits after the last colon are the line's speed, which must
// be one a line takes; a path may hold colons of its own (by-path names do).
bool ParseSerialOption(const std::string& text, Options& options, std::string* error) {
  const std::size_t colon = text.rfind(':');
  const std::string speed = colon == std::string::npos ? "" : text.substr(colon + 1);
  if (speed.empty() || speed.find_first_not_of("0123456789") != std::string::npos) {
    options.serialPath = text;
    return true;
  }
  unsigned baud = 0;
  const auto [end, failure] = std::from_chars(speed.data(), speed.data() + speed.size(), baud);
  if (failure != std::errc{} || end != speed.data() + speed.size() || !posix::LineSpeedOf(baud)) {
    *error = "bad --serial speed '" + speed + "' (one of " + posix::LineSpeedsText() + ")";
    return false;
  }
  options.serialPath = text.substr(0, colon);
  options.serialBaud = baud;
  return true;
}

// The port: 0 to 65535 (0 lets the system choose).
bool ParsePort(const std::string& text, Options& options, std::string* error) {
  unsigned int port = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (failure != std::errc{} || end != text.data() + text.size() || port > 65535) {
    *error = "bad --port '" + text + "' (0 to 65535; 0 lets the system choose)";
    return false;
  }
  options.port = static_cast<std::uint16_t>(port);
  return true;
}

bool ParseBind(const std::string& text, Options& options, std::string* error) {
  const auto address = ParseIpv4(text);
  if (!address) {
    *error = "bad --bind address '" + text + "'";
    return false;
  }
  options.bindAddress = *address;
  return true;
}

bool AddDevice(const std::string& text, Options& options, std::string* error) {
  const auto device = ParseDeviceOption(text, error);
  if (device) options.devices.push_back(*device);
  return device.has_value();
}

bool AddFault(const std::string& text, Options& options, std::string* error) {
  const auto rule = ParseFaultRule(text, error);
  if (rule) options.faults.push_back(*rule);
  return rule.has_value();
}

const std::string DEVICES_GROUP = "Devices (repeatable; default one device " + std::string(DEFAULT_DEVICE) + ")";
const std::string UDP_GROUP = "UDP (the default)";
const std::string LINE_GROUP = "Serial line (plays the first device only; no UDP)";
const std::string DIAGNOSTICS_GROUP = "Diagnostics";

// The command line as CLI11 reads it, into `options`. Every value option
// takes its value at once, in the order given (devices keep that order; a
// later --port wins), through one of the parsers above, whose refusal ends
// the parse with its own words in `refusal`.
void DescribeCommandLine(CLI::App& app, Options& options, std::string& refusal) {
  app.set_help_flag();
  app.allow_extras();  // an unknown option is named by ParseOptions
  app.get_formatter()->column_width(27);
  auto value = [&](const char* name, bool (*parse)(const std::string&, Options&, std::string*), const char* typeName,
                   const std::string& group, const std::string& description) {
    return app
        .add_option_function<std::string>(
            name,
            [&options, &refusal, parse](const std::string& text) {
              if (!parse(text, options, &refusal)) throw CLI::ValidationError(refusal);
            },
            description)
        ->type_name(typeName)
        ->group(group)
        ->trigger_on_parse();
  };
  value("--devices", [](const std::string& text, Options& o, std::string* e) { return AddRange(text, o.devices, e); },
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
  app.add_flag("--pty", options.pty, "create a pty pair and print the path of its slave side")->group(LINE_GROUP);
  value("--serial", ParseSerialOption, "PATH[:BAUD]", LINE_GROUP,
        "use this serial line, at BAUD bits per second (default " + std::to_string(posix::DEFAULT_LINE_BAUD) +
            ";\n8 data bits, no parity, 1 stop bit)");
  value("--log", [](const std::string& text, Options& o, std::string*) { o.logTarget = text; return true; }, "FILE|-",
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
      "Exit status: 0 after a signal, 1 when the socket or line cannot be opened, 2 for\n"
      "a bad option.");
}

const char* DESCRIPTION =
    "Plays one or many Chronel devices: answers search, queries, settings and\n"
    "factory reset on UDP (one socket answers as every device, each from its own\n"
    "address), or plays one device on a serial line.";

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  Options options;
  std::string refusal;
  CLI::App app(DESCRIPTION, "chronel-device");
  DescribeCommandLine(app, options, refusal);
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& e) {
    // "--log: 1 required TEXT missing": the option named before the colon.
    const std::string what = e.what();
    *error = what.substr(0, what.find(':')) + " needs a value";
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    *error = refusal.empty() ? e.what() : refusal;
    return std::nullopt;
  }
  if (!app.remaining().empty()) {
    *error = "unknown option '" + app.remaining().front() + "'";
    return std::nullopt;
  }
  if (options.pty && !options.serialPath.empty()) {
    *error = "--pty and --serial exclude each other";
    return std::nullopt;
  }
  if (options.devices.size() > MAX_DEVICES) {
    *error = "more than " + std::to_string(MAX_DEVICES) + " devices";
    return std::nullopt;
  }
  std::set<Ipv4> seen;
  for (const DeviceSettings& d : options.devices) {
    if (!seen.insert(d.address).second) {
      *error = "device " + FormatIpv4(d.address) + " is given twice";
      return std::nullopt;
    }
  }
  if (options.devices.empty()) options.devices.push_back(DefaultSettingsFor(*ParseIpv4(DEFAULT_DEVICE)));
  return options;
}

std::string UsageText() {
  Options options;
  std::string refusal;
  CLI::App app(DESCRIPTION, "chronel-device");
  DescribeCommandLine(app, options, refusal);
  return app.help();
}

}  // namespace device
