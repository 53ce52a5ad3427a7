// SPDX-License-Identifier: MIT
// chronelctl doctor: why a search may find nothing here. Each check says
// ok, warning, problem or skipped, with what it saw and, for a problem, the
// fix; the last one sends and receives frames over the loopback interface.
#include "ctl/Commands.h"
#include "ctl/DoctorChecks.h"
#include "ctl/ExitCodes.h"

namespace ctl {

void AddDoctorCommand(CLI::App& app, Run& run) {
  auto format = std::make_shared<std::string>("table");
  CLI::App* command = app.add_subcommand("doctor", "Explain why a search may find nothing here");
  AddFormatOption(*command, *format);
  command->footer(
      "Checks: an IPv4 address on an interface; no two interfaces on one subnet (a broadcast leaves by one);\n"
      "an input firewall (nftables, iptables-nft or iptables, where readable) that lets search replies in,\n"
      "which are never 'established' (its fix admits only UDP from port 23 of the devices' subnets to the\n"
      "local ports a search sends from: --local-port, or the system's ephemeral range); reverse-path\n"
      "filtering (the stricter of 'all' and the interface's own); the receive buffer a search socket is\n"
      "granted; the local port that would be used (--local-port, default 0: any); and a loopback self-test\n"
      "that sends and receives frames. Each problem names its fix.\n"
      "Exit status 1 when a check finds a problem.");
  command->callback([&run, format] {
    const std::vector<Check> checks = RunDoctorChecks(run.global);
    Table table{{"check", "status", "detail"}, {}};
    bool problem = false;
    for (const Check& check : checks) {
      table.rows.push_back({check.name, check.status, check.detail});
      problem = problem || check.status == "problem";
    }
    WriteTable(stdout, table, *ParseFormat(*format), ColourWanted());
    run.exitCode = problem ? EXIT_SOME_FAILED : EXIT_ALL_DONE;
  });
}

}  // namespace ctl
