// SPDX-License-Identifier: MIT
#include "tools/device/Options.h"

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

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version" || arg == "-v") {
      options.version = true;
    } else if (arg == "--pty") {
      options.pty = true;
    } else if (arg == "--devices") {
      if (!value(&v) || !AddRange(v, options.devices, error)) return std::nullopt;
    } else if (arg == "--device") {
      if (!value(&v)) return std::nullopt;
      const auto device = ParseDeviceOption(v, error);
      if (!device) return std::nullopt;
      options.devices.push_back(*device);
    } else if (arg == "--port") {
      if (!value(&v)) return std::nullopt;
      unsigned int port = 0;
      const auto [end, failure] = std::from_chars(v.data(), v.data() + v.size(), port);
      if (failure != std::errc{} || end != v.data() + v.size() || port > 65535) {
        *error = "bad --port '" + v + "' (0 to 65535; 0 lets the system choose)";
        return std::nullopt;
      }
      options.port = static_cast<std::uint16_t>(port);
    } else if (arg == "--bind") {
      if (!value(&v)) return std::nullopt;
      const auto address = ParseIpv4(v);
      if (!address) {
        *error = "bad --bind address '" + v + "'";
        return std::nullopt;
      }
      options.bindAddress = *address;
    } else if (arg == "--serial") {
      if (!value(&options.serialPath)) return std::nullopt;
    } else if (arg == "--log") {
      if (!value(&options.logTarget)) return std::nullopt;
    } else if (arg == "--fault") {
      if (!value(&v)) return std::nullopt;
      const auto rule = ParseFaultRule(v, error);
      if (!rule) return std::nullopt;
      options.faults.push_back(*rule);
    } else {
      *error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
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

const char* UsageText() {
  return R"USAGE(Usage: chronel-device [OPTIONS]
Plays one or many Chronel devices: answers search, queries, settings and
factory reset on UDP (one socket answers as every device, each from its own
address), or plays one device on a serial line.

Devices (repeatable; default one device 198.18.0.10):
  --devices FIRST[-LAST]   devices on every address in the range, default settings
                           (static, mask 255.255.255.0, gateway .1 of their /24,
                           MAC 02:00 followed by the four address bytes)
  --device ip=A[,mask=M][,gw=G][,mac=XX:XX:XX:XX:XX:XX][,mode=static|dhcp]
                           one device with its own factory settings
UDP (the default):
  --port N                 UDP port to answer on (default 23; 0: any, printed at start)
  --bind ADDRESS           local address to bind (default 0.0.0.0, needed for broadcasts);
                           every device address must be assigned to a local interface
Serial line (plays the first device only; no UDP):
  --pty                    create a pty pair and print the path of its slave side
  --serial PATH            use this tty
Diagnostics:
  --log FILE|-             log every frame received and sent, in hex, with a timestamp
  --fault KIND[,dev=ADDRESS][,cmd=CODE][,share=PERCENT]
                           misbehave (repeatable; matching faults combine); share:
                           only that percentage of the devices, the same ones every
                           run, spread over the range (delay=300,share=25). KIND:
                           none, delay=MS, checksum, split, double, oversize[=BYTES],
                           fail (status 1), status=N (acknowledgements only),
                           restart (settings acknowledged with 0x04, kept for a restart)
  --help                   this text
  --version                the version

At start one line goes to standard output: "listening on ADDRESS:PORT (N devices)",
or for --pty the slave path. SIGINT or SIGTERM ends the simulator cleanly.
Exit status: 0 after a signal, 1 when the socket or line cannot be opened, 2 for
a bad option.
)USAGE";
}

}  // namespace device
