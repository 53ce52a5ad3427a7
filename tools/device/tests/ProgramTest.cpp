// SPDX-License-Identifier: MIT
// chronel-device as a program: over UDP on 127.0.0.1, on a pty, its log,
// its faults on the wire, its errors and its clean stop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "posix/testing/PtyPair.h"
#include "tests/lab/LabNetwork.h"
#include "tools/device/tests/SimulatorTestSupport.h"

namespace device {
namespace {

using testing::Command;
// Upper limit in milliseconds for a single wait on the program; a simulator that says nothing then
// fails the test and does not hang it.
constexpr int WAIT_MS = 5000;

// A client on 127.0.0.1 that talks to the simulator's port.
class LoopbackClient {
 public:
  explicit LoopbackClient(std::uint16_t simulatorPort) : port_(simulatorPort) {}
  void Send(const protocol::Bytes& bytes) { client_.Send(bytes, "127.0.0.1", port_); }

  // The next datagram as hex (with its sender), or "" after the timeout.
  std::string Receive(std::string* from = nullptr) {
    lab::Datagram d;
    // A timeout yields empty text, which cannot equal an expected frame, so callers simply
    // compare.
    if (!client_.Receive(&d)) return "";
    if (from != nullptr) *from = d.from;
    return HexBytes(d.bytes);
  }

 private:
  // One client both sends and receives, so the answers come back to the socket that asked.
  lab::UdpTestClient client_{"127.0.0.1"};
  std::uint16_t port_;
};

class SimulatorProgramTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so no log stays behind. Tests that wrote no log pass through
  // here as well; the failed remove is ignored.
  void TearDown() override { std::remove(logPath_.c_str()); }
  // Read it after the simulator has stopped, when no more lines can be added.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::ifstream in(logPath_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The process id keeps test processes running at the same time from sharing a log.
  const std::string logPath_ = "/tmp/chronel-device-test-" + std::to_string(getpid()) + ".log";
  lab::Simulator simulator_;
};

// Port 0 lets the system pick a free port, which is read back with Port(). The two faults are tied
// to commands 14 and 16, so the search and the IP mode query are answered normally in the same
// run.
TEST_F(SimulatorProgramTest, AnswersOverUdpAndLogsEveryFrame) {
  ASSERT_TRUE(simulator_.Start({"--devices", "127.0.0.1", "--bind", "127.0.0.1", "--port", "0", "--log", logPath_,
                                "--fault", "split,cmd=0x14", "--fault", "delay=300,cmd=0x16"}))
      << simulator_.Error();
  const std::uint16_t port = simulator_.Port();
  const std::string device = "127.0.0.1:" + std::to_string(port);
  LoopbackClient client(port);

  std::string from;
  client.Send(Command(protocol::CMD_SEARCH));
  EXPECT_EQ(client.Receive(&from), "24 1B 7F 00 00 01 2A 36 35 0D 0A");
  EXPECT_EQ(from, device);

  // A split reply arrives as two datagrams.
  client.Send(Command(protocol::CMD_QUERY_MAC));
  EXPECT_EQ(client.Receive(), "24 14 02 00 7F 00");
  EXPECT_EQ(client.Receive(), "00 01 2A 36 38 0D 0A");

  // A late reply is overtaken by the answer to a command sent after it.
  client.Send(Command(protocol::CMD_QUERY_FINAL));
  client.Send(Command(protocol::CMD_QUERY_IP_MODE));
  // The IP mode answer comes first because the earlier query is held for 300 ms, which must not
  // block the commands after it.
  EXPECT_EQ(client.Receive(), "24 10 00 2A 31 30 0D 0A");
  EXPECT_EQ(client.Receive(), "24 16 2A 31 36 0D 0A");

  // Stops the program before the log is read.
  EXPECT_EQ(simulator_.Stop(), 0);
  const std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 9u);  // 2 for the search, 3 for the split reply, 4 for the late one
  const std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)";
  // The client's port is chosen by the system, so it is matched as any number.
  const std::string client_ = R"(127\.0\.0\.1:\d+)";
  const std::string self = "127\\.0\\.0\\.1:" + std::to_string(port);
  // regex_match has to cover the whole line, so extra text before or after the frame fails too. A
  // command without data has its own code as checksum: 1B is written 31 42.
  EXPECT_TRUE(std::regex_match(log[0], std::regex(time + " rx " + client_ + " > " + self + R"( \| 24 1B 2A 31 42 0D 0A)")))
      << log[0];
  EXPECT_TRUE(std::regex_match(log[1], std::regex(time + " tx " + self + " > " + client_ + R"( \| 24 1B 7F 00 00 01 2A 36 35 0D 0A)")))
      << log[1];
  EXPECT_NE(log[3].find("| 24 14 02 00 7F 00"), std::string::npos) << log[3];  // each piece as sent
  EXPECT_NE(log[4].find("| 00 01 2A 36 38 0D 0A"), std::string::npos) << log[4];
}

TEST_F(SimulatorProgramTest, PlaysOneDeviceOnAPty) {
  ASSERT_TRUE(simulator_.Start({"--pty", "--device", "ip=198.18.0.10"})) << simulator_.Error();
  const std::string slave = simulator_.FirstLine();
  // With --pty the first line printed is the path of the slave side, and nothing else may come
  // before it.
  ASSERT_EQ(slave.rfind("/dev/pts/", 0), 0u) << slave;

  // Opens the line, sends the pieces as separate writes, and collects input until replyLength
  // bytes have come or a wait runs out. A short reply is returned as it is and fails in the
  // caller's comparison. Opening and closing on each call is what lets the test see a reconnect.
  auto exchange = [&](const std::vector<protocol::Bytes>& writes, std::size_t replyLength) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    for (const protocol::Bytes& w : writes) EXPECT_EQ(write(fd, w.data(), w.size()), static_cast<ssize_t>(w.size()));
    protocol::Bytes reply;
    pollfd p{fd, POLLIN, 0};
    // A reply may arrive in several reads, and the time limit applies to each wait, not to the
    // sum.
    while (reply.size() < replyLength && poll(&p, 1, WAIT_MS) == 1) {
      std::uint8_t buffer[64];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      reply.insert(reply.end(), buffer, buffer + n);
    }
    close(fd);
    return HexBytes(reply);
  };

  // The set-address frame for 13.10.0.1 holds CR LF inside; it comes in two
  // writes and is still one command.
  const protocol::Bytes setIp = Command(protocol::CMD_SET_IP, {13, 10, 0, 1});
  EXPECT_EQ(exchange({protocol::Bytes(setIp.begin(), setIp.begin() + 4), protocol::Bytes(setIp.begin() + 4, setIp.end())}, 8),
            "24 01 00 2A 30 31 0D 0A");
  // The line was closed and opened again in between: the device still answers.
  EXPECT_EQ(exchange({Command(protocol::CMD_QUERY_IP)}, 11), "24 11 0D 0A 00 01 2A 31 37 0D 0A");
  EXPECT_EQ(simulator_.Stop(), 0);
}

// A line given by path runs at the speed named after it (115200 when none
// is), answers on it, and is held: a second simulator on it is refused.
TEST_F(SimulatorProgramTest, PlaysOneDeviceOnAGivenLineAtItsSpeedAndHoldsIt) {
  // Each case names the suffix put after the path and the termios constant that must result;
  // without a suffix that is B115200.
  const struct {
    const char* suffix;
    speed_t speed;
  } cases[] = {{":9600", B9600}, {"", B115200}, {":4000000", B4000000}};
  for (const auto& c : cases) {
    // A fresh pair for each case, so no speed or lock carries over from the one before.
    posix::testing::PtyPair line;
    ASSERT_TRUE(line.IsOpen());
    lab::Simulator simulator;
    ASSERT_TRUE(simulator.Start({"--serial", line.SlavePath() + c.suffix, "--device", "ip=198.18.0.10"}))
        << simulator.Error();
    // Reads what the program set on the line, after Start has returned.
    const termios settings = line.LineSettings();
    EXPECT_EQ(cfgetospeed(&settings), c.speed) << c.suffix;
    // In canonical mode input is held until a line end, and with echo on the device's input would
    // be sent back to the client among the replies.
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u) << c.suffix;

    const protocol::Bytes query = Command(protocol::CMD_QUERY_IP);
    line.Send(query.data(), query.size());
    const std::string reply = line.Receive(11, std::chrono::milliseconds(WAIT_MS));
    EXPECT_EQ(HexBytes(protocol::Bytes(reply.begin(), reply.end())), "24 11 C6 12 00 0A 2A 43 46 0D 0A") << c.suffix;

    // Runs while the first simulator still holds the line, so it must come before Stop().
    const lab::CommandResult second = lab::RunCommand({lab::SimulatorPath(), "--serial", line.SlavePath()});
    EXPECT_EQ(second.exitCode, 1) << c.suffix;
    EXPECT_NE(second.output.find("in use by another program"), std::string::npos) << second.output;
    EXPECT_EQ(simulator.Stop(), 0) << c.suffix;
  }
}

TEST_F(SimulatorProgramTest, EndsCleanlyOnInterruptAndTerminate) {
  for (int signal : {SIGINT, SIGTERM}) {
    lab::ChildProcess process;
    std::string error, line;
    ASSERT_TRUE(process.Start({lab::SimulatorPath(), "--bind", "127.0.0.1", "--port", "0"}, &error)) << error;
    // Waits for the first line of output, which shows that startup has got that far. A signal that
    // came before its handler was installed would kill the process by default action.
    ASSERT_TRUE(process.ReadLine(&line, std::chrono::milliseconds(WAIT_MS)));
    kill(process.Pid(), signal);
    // An exit code of 0 shows that the program ended by itself and was not killed by the signal.
    EXPECT_EQ(process.Stop(), 0) << "signal " << signal;
  }
}

// A device given a new address answers there once it restarts: on SIGHUP,
// or by itself after --restart-after; its old address then reaches nobody.
TEST(SimulatorRestartProgramTest, AnswersOnItsNewAddressAfterARestart) {
  // hangUp selects the trigger: the first case sends SIGHUP, the second sends nothing and relies
  // on the 100 ms timer.
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool hangUp;
  } cases[] = {{"SIGHUP", {}, true}, {"--restart-after", {"--restart-after", "100"}, false}};
  for (const auto& c : cases) {
    lab::ChildProcess process;
    std::vector<std::string> argv{lab::SimulatorPath(), "--devices", "127.0.0.1", "--port", "0"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string error, line;
    ASSERT_TRUE(process.Start(argv, &error)) << error;
    ASSERT_TRUE(process.ReadLine(&line, std::chrono::milliseconds(WAIT_MS))) << c.name;
    // The port follows the last colon of the printed line, as the address is given before it.
    const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
    lab::UdpTestClient client("127.0.0.1");
    lab::Datagram answer;
    client.Send(Command(protocol::CMD_SET_IP, {127, 0, 0, 2}), "127.0.0.1", port);
    // The acknowledgement is awaited before any signal, so the new address is already stored when
    // the restart comes.
    ASSERT_TRUE(client.Receive(&answer)) << c.name;
    EXPECT_EQ(HexBytes(answer.bytes), "24 01 00 2A 30 31 0D 0A") << c.name;
    if (c.hangUp) kill(process.Pid(), SIGHUP);

    // Asked again until the restart is done (--restart-after: 100 ms on).
    bool moved = false;
    // Searches sent before the restart reach nobody and are lost, so each try sends a new one. 50
    // tries of 100 ms allow about five seconds.
    for (int tries = 0; tries < 50 && !moved; ++tries) {
      client.Send(Command(protocol::CMD_SEARCH), "127.0.0.2", port);
      moved = client.Receive(&answer, std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(moved) << c.name;
    EXPECT_EQ(answer.from, "127.0.0.2:" + std::to_string(port)) << c.name;
    EXPECT_EQ(HexBytes(answer.bytes), "24 1B 7F 00 00 02 2A 36 36 0D 0A") << c.name;
    client.Send(Command(protocol::CMD_SEARCH), "127.0.0.1", port);
    // Silence can be shown just by waiting, so this spends the full 300 ms when the test passes.
    EXPECT_FALSE(client.Receive(&answer, std::chrono::milliseconds(300))) << c.name;
    EXPECT_EQ(process.Stop(), 0) << c.name;
  }
}

// The exit code tells the kinds of failure apart: 2 for a command line that cannot be used, 1 for
// a resource that cannot be opened or bound.
TEST(SimulatorProgramErrorTest, SaysWhatIsWrongAndFails) {
  const int busy = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Zero-initialised, so the port is 0 and the system picks a free one, which getsockname then
  // reports.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  socklen_t length = sizeof local;
  getsockname(busy, reinterpret_cast<sockaddr*>(&local), &length);
  const std::string takenPort = std::to_string(ntohs(local.sin_port));

  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  } cases[] = {
      {{"--port", "x"}, 2, "chronel-device: bad --port 'x'"},
      {{"--fault"}, 2, "--fault needs a value"},
      {{"--bind", "127.0.0.1", "--port", takenPort}, 1, "cannot bind UDP 127.0.0.1:"},
      {{"--serial", "/nonexistent/tty"}, 1, "cannot open the serial line /nonexistent/tty"},
      {{"--log", "/nonexistent/dir/log", "--port", "0"}, 1, "cannot open log file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {lab::SimulatorPath()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const lab::CommandResult result = lab::RunCommand(argv);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0];
    EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
  }
  // Held open until here so that the port stays taken while the --bind case runs.
  close(busy);
}

}  // namespace
}  // namespace device
