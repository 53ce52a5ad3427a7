// SPDX-License-Identifier: MIT
// chronelctl adapters: the local IPv4 addresses a search can go out from.
#include <cerrno>
#include <cstring>

#include "ctl/Commands.h"
#include "ctl/ExitCodes.h"
#include "net/LocalInterfaces.h"

namespace ctl {

// Registers the subcommand that tabulates the machine's own IPv4 addresses, one row per address.
// The callback runs after this function has returned, so the format lives in a shared pointer it
// holds, while `run` is captured by reference and must outlive the parse.
void AddAdaptersCommand(CLI::App& app, Run& run) {
  CLI::App* command = app.add_subcommand("adapters", "List the local IPv4 addresses to search from, with interface names (loopback left out)");
  auto format = std::make_shared<std::string>("table");
  AddFormatOption(*command, *format);
  command->callback([&run, format] {
    std::vector<net::LocalAdapter> adapters;
    int error = 0;
    const net::AdapterListing listing = net::CollectLocalAdapters(adapters, net::SystemInterfaceList(), &error);
    // After a failure the table is still written, and the exit code follows its rows, not this
    // error.
    if (listing != net::AdapterListing::Listed && error != ENODEV) {
      Diagnose(std::string("cannot list the network interfaces: ") + std::strerror(error));
    }
    Table table{{"interface", "address", "mac"}, {}};
    for (const net::LocalAdapter& adapter : adapters) {
      std::string mac = adapter.macAddress;
      // The cast keeps a negative char out of toupper, where it is undefined; "0a-1b" becomes
      // "0A:1B".
      for (char& c : mac) c = c == '-' ? ':' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (const std::string& address : adapter.ipAddresses) {
        if (address == "0.0.0.0") continue;
        table.rows.push_back({adapter.name, address, mac});
      }
    }
    WriteTable(stdout, table, *ParseFormat(*format), ColourWanted());
    if (table.rows.empty()) Diagnose("no interface but loopback has an IPv4 address");
    run.exitCode = table.rows.empty() ? EXIT_NO_NETWORK : EXIT_ALL_DONE;
  });
}

}  // namespace ctl
