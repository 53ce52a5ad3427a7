// SPDX-License-Identifier: MIT
// The whole tool, end to end: the real main dialog in the lab's host
// namespace, the real UDP transport and network, and chronel-device playing
// the devices on the other side. Assertions look at what the dialog shows
// and at the frames the simulator logged.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/ChronelDlg.h"
#include "platform/ui/TextCodec.h"
#include "posix/UdpSocket.h"
#include "protocol/Frame.h"
#include "tests/lab/LabNetwork.h"
#include "dialog/driver/DialogDriver.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using dialog::driver::DialogDriver;

// What chronel-device gives a device when only its address is known.
struct DeviceDefaults {
  std::string address, mask, gateway, mac;
};

DeviceDefaults DefaultsOf(int index) {
  const int last = 10 + index;
  char mac[32];
  std::snprintf(mac, sizeof mac, "02 00 C6 12 00 %.2X", static_cast<unsigned>(last));
  return {lab::DeviceAddress(index), "255.255.255.0", "198.18.0.1", mac};
}

// One frame-log line: "TIME rx FROM > TO | HEX".
struct LoggedFrame {
  std::string direction, from, to, hex;
};

std::vector<LoggedFrame> ParseLog(const std::vector<std::string>& lines) {
  std::vector<LoggedFrame> frames;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string time, direction, from, arrow, to, bar;
    if (!(in >> time >> direction >> from >> arrow >> to >> bar)) continue;
    std::string hex;
    std::getline(in, hex);
    if (!hex.empty() && hex.front() == ' ') hex.erase(0, 1);
    frames.push_back({direction, from, to, hex});
  }
  return frames;
}

const char* const SEARCH_FRAME = "24 1B 2A 31 42 0D 0A";
const char* const QUERY_IP_MODE_FRAME = "24 10 2A 31 30 0D 0A";

class DialogInLab : public ::testing::Test {
 protected:
  // Brings up a lab with `devices` simulated devices, enters its host
  // namespace and opens the dialog there (so its Refresh sees the lab's
  // adapters). Call from the test body; it skips without root.
  void StartLab(int devices, const std::vector<std::string>& simulatorArgs = {}) {
    lab_ = std::make_unique<lab::LabNetwork>(devices);
    if (lab_->GetStatus() == lab::LabNetwork::Status::Unavailable) GTEST_SKIP() << lab_->Error();
    ASSERT_EQ(lab_->GetStatus(), lab::LabNetwork::Status::Ready) << lab_->Error();
    ASSERT_TRUE(lab_->StartSimulator(simulatorArgs)) << lab_->Error();
    std::string error;
    host_.emplace(lab_->EnterHost(&error));
    ASSERT_TRUE(host_->Entered()) << error;
    OpenDialog();
  }

  void OpenDialog() {
    driver_.reset();
    dialog_ = std::make_unique<CChronelDlg>();
    ASSERT_TRUE(dialog_->Create());
    driver_ = std::make_unique<DialogDriver>(*dialog_, IDNO);
  }

  void TearDown() override {
    driver_.reset();
    if (dialog_) dialog_->DestroyWindow();
    dialog_.reset();
    host_.reset();
    lab_.reset();
  }

  DialogDriver& D() { return *driver_; }
  CChronelDlg& Dlg() { return *dialog_; }

  // Search and wait for `expected` lines.
  void Search(int expected) {
    D().Click(IDC_SEARCH);
    ASSERT_TRUE(DialogDriver::WaitFor([&] { return static_cast<int>(D().DeviceLines().size()) >= expected; }))
        << "device list: " << ::testing::PrintToString(D().DeviceLines());
  }

  // Search, choose the line of device `index`, Connect.
  void ConnectTo(int index) {
    Search(lab_->DeviceCount());
    const auto lines = D().DeviceLines();
    const auto line = std::find(lines.begin(), lines.end(), lab::DeviceAddress(index));
    ASSERT_NE(line, lines.end());
    D().SelectDeviceLine(static_cast<int>(line - lines.begin()));
    D().Click(IDC_CONNECT);
    ASSERT_TRUE(D().Boxes().empty()) << ::testing::PrintToString(D().BoxTexts());
  }

  // Clear, Query, and wait until the last field of the chain (MAC) is filled.
  bool Requery() {
    D().Click(IDC_CLEAR);
    D().Click(IDC_QUERY);
    return DialogDriver::WaitFor([&] { return !D().MacText().empty(); });
  }

  void ExpectShows(const DeviceDefaults& device, const std::string& mode = "Static") {
    EXPECT_EQ(D().IpModeText(), mode);
    EXPECT_EQ(D().AddressText(AddressControl::Ip), device.address);
    EXPECT_EQ(D().AddressText(AddressControl::Mask), device.mask);
    EXPECT_EQ(D().AddressText(AddressControl::Gateway), device.gateway);
    EXPECT_EQ(D().MacText(), device.mac);
  }

  // Frames the simulator received, addressed to `to` ("198.18.0.11:23").
  std::vector<std::string> ReceivedBy(const std::string& to) const {
    std::vector<std::string> frames;
    for (const LoggedFrame& f : ParseLog(lab_->SimulatorLog())) {
      if (f.direction == "rx" && f.to == to) frames.push_back(f.hex);
    }
    return frames;
  }
  std::vector<std::string> ReceivedByDevice(int index) const { return ReceivedBy(lab::DeviceAddress(index) + ":23"); }

  // The dialog's endpoint ("198.18.0.1:PORT") as the simulator saw it in the
  // latest frame addressed to `to`; "" when none was.
  std::string DialogEndpointSeenBy(const std::string& to) const {
    std::string endpoint;
    for (const LoggedFrame& f : ParseLog(lab_->SimulatorLog())) {
      if (f.direction == "rx" && f.to == to) endpoint = f.from;
    }
    return endpoint;
  }

  // Sends `datagram` from `from` on the device side of the lab to the
  // dialog's endpoint, as any host on the link can.
  void SendFromDeviceSide(const std::string& from, const std::string& endpoint,
                          const std::vector<std::uint8_t>& datagram) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(std::stoi(endpoint.substr(endpoint.find(':') + 1))));
    inet_pton(AF_INET, endpoint.substr(0, endpoint.find(':')).c_str(), &target.sin_addr);
    std::string error;
    lab::NamespaceScope device = lab_->EnterDevice(&error);
    ASSERT_TRUE(device.Entered()) << error;
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &source.sin_addr);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&source), sizeof source), 0);
    EXPECT_EQ(sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target),
              static_cast<ssize_t>(datagram.size()));
    close(s);
  }

  // Connect, Search, Close.
  std::vector<bool> Buttons() { return D().ConnectionButtons(); }
  const std::vector<bool> IDLE{true, true, false};
  const std::vector<bool> CONNECTED{false, false, true};

  std::unique_ptr<lab::LabNetwork> lab_;
  std::optional<lab::NamespaceScope> host_;
  std::unique_ptr<CChronelDlg> dialog_;
  std::unique_ptr<DialogDriver> driver_;
};

void RunInHost(const lab::LabNetwork& lab, const std::vector<std::string>& ipArgs) {
  std::vector<std::string> argv{"ip", "-n", lab.HostNamespace()};
  argv.insert(argv.end(), ipArgs.begin(), ipArgs.end());
  const lab::CommandResult result = lab::RunCommand(argv);
  ASSERT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(DialogInLab, LocalAddressesAreEveryAdapterAddressSortedWithTheLowestChosen) {
  StartLab(1);
  if (IsSkipped() || HasFatalFailure()) return;
  // At start the only adapter besides loopback is the lab link.
  EXPECT_THAT(D().LocalAddressLines(), ElementsAre("198.18.0.1"));
  EXPECT_EQ(Dlg().localAddress, "198.18.0.1");
  EXPECT_EQ(D().DeviceAddressText(), "192.168.0.100");
  EXPECT_EQ(Buttons(), IDLE);

  // More addresses: sorted as text, so .100 comes before .2.
  RunInHost(*lab_, {"addr", "add", "198.18.0.2/24", "dev", "lab0"});
  RunInHost(*lab_, {"addr", "add", "198.18.0.100/24", "dev", "lab0"});
  D().Click(IDC_REFRESH);
  EXPECT_THAT(D().LocalAddressLines(), ElementsAre("198.18.0.1", "198.18.0.100", "198.18.0.2"));
  EXPECT_EQ(Dlg().localAddress, "198.18.0.1");

  // The operator's choice sets the local address; the next Search binds to it.
  D().SelectLocalAddressLine(2);
  EXPECT_EQ(Dlg().localAddress, "198.18.0.2");
  Search(1);
  std::vector<LoggedFrame> searches;
  for (const LoggedFrame& f : ParseLog(lab_->SimulatorLog())) {
    if (f.direction == "rx" && f.hex == SEARCH_FRAME) searches.push_back(f);
  }
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_EQ(searches[0].from.substr(0, searches[0].from.find(':')), "198.18.0.2");

  // Adapters without IPv4 (a veth pair inside the host namespace) contribute
  // 0.0.0.0 each, the lowest text of all; equal lines are kept.
  RunInHost(*lab_, {"link", "add", "nov4a", "type", "veth", "peer", "name", "nov4b"});
  D().Click(IDC_REFRESH);
  EXPECT_THAT(D().LocalAddressLines(),
              ElementsAre("0.0.0.0", "0.0.0.0", "198.18.0.1", "198.18.0.100", "198.18.0.2"));
  EXPECT_EQ(Dlg().localAddress, "0.0.0.0");

  // An address with a label is its interface's: that interface no longer
  // contributes 0.0.0.0.
  RunInHost(*lab_, {"addr", "add", "198.18.9.1/24", "dev", "nov4a", "label", "nov4a:1"});
  D().Click(IDC_REFRESH);
  EXPECT_THAT(D().LocalAddressLines(),
              ElementsAre("0.0.0.0", "198.18.0.1", "198.18.0.100", "198.18.0.2", "198.18.9.1"));
}

TEST_F(DialogInLab, SearchListsEveryDeviceSortedAsTextAndStartsAfreshEachTime) {
  // 91 devices: 198.18.0.10 to 198.18.0.100, whose text order differs from
  // their numeric order.
  constexpr int DEVICES = 91;
  StartLab(DEVICES);
  if (IsSkipped() || HasFatalFailure()) return;

  std::vector<std::string> expected;
  for (int i = 0; i < DEVICES; ++i) expected.push_back(lab::DeviceAddress(i));
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(expected[1], "198.18.0.100");

  for (int round = 1; round <= 2; ++round) {
    Search(DEVICES);
    DialogDriver::Settle(std::chrono::milliseconds(200));  // no straggler adds a line
    EXPECT_THAT(D().DeviceLines(), ElementsAreArray(expected)) << "search " << round;
    EXPECT_EQ(ReceivedBy("255.255.255.255:23").size(), static_cast<std::size_t>(round));
  }
  // Search leaves the state alone.
  EXPECT_EQ(Buttons(), IDLE);
  EXPECT_EQ(Dlg().protocol.connectionMode, ConnectionMode::None);
}

// A user who is not root gets the stock receive buffer, room for about 500
// queued replies; the search of a segment of 2,000 devices still lists every
// one, however far the dialog falls behind the burst.
TEST_F(DialogInLab, SearchAsAUserOnAStockReceiveBufferListsEveryOneOfTwoThousandDevices) {
  constexpr int DEVICES = 2000;
  struct StockBuffer {
    StockBuffer() { posix::CapReceiveBufferForTesting(posix::STOCK_USER_RECEIVE_BUFFER); }
    ~StockBuffer() { posix::CapReceiveBufferForTesting(0); }
  } stock;
  StartLab(DEVICES);
  if (IsSkipped() || HasFatalFailure()) return;

  D().Click(IDC_SEARCH);
  DialogDriver::WaitFor([&] { return Dlg().deviceList.GetCount() >= DEVICES; }, std::chrono::seconds(30));
  DialogDriver::Settle(std::chrono::milliseconds(200));  // no straggler adds a line
  ASSERT_EQ(Dlg().udpComm.UDPReceiveBufferSize(), posix::STOCK_USER_RECEIVE_BUFFER);
  std::vector<std::string> expected;
  for (int i = 0; i < DEVICES; ++i) expected.push_back(lab::DeviceAddress(i));
  std::sort(expected.begin(), expected.end());
  const std::vector<std::string> lines = D().DeviceLines();
  ASSERT_EQ(lines.size(), expected.size()) << "devices listed";
  EXPECT_EQ(lines, expected);
}

TEST_F(DialogInLab, DeviceAnsweringTwiceGivesTwoEqualLines) {
  StartLab(3, {"--fault", "double,dev=198.18.0.11,cmd=0x1b"});
  if (IsSkipped() || HasFatalFailure()) return;
  Search(4);
  EXPECT_THAT(D().DeviceLines(), ElementsAre("198.18.0.10", "198.18.0.11", "198.18.0.11", "198.18.0.12"));
}

TEST_F(DialogInLab, ChosenDeviceIsTheOneConnectedAndQueried) {
  StartLab(3);
  if (IsSkipped() || HasFatalFailure()) return;

  // Whichever device answers the search last, Connect talks to the one chosen.
  for (int chosen = 0; chosen < 3; ++chosen) {
    SCOPED_TRACE("device " + lab::DeviceAddress(chosen));
    D().TypeDeviceAddress("typed by hand");
    ConnectTo(chosen);
    EXPECT_EQ(D().DeviceAddressText(), lab::DeviceAddress(chosen));  // the line replaced the typed text
    EXPECT_EQ(Buttons(), CONNECTED);
    EXPECT_EQ(Dlg().protocol.connectionMode, ConnectionMode::Udp);

    ASSERT_TRUE(Requery());
    ExpectShows(DefaultsOf(chosen));
    for (int other = 0; other < 3; ++other) {
      const auto frames = ReceivedByDevice(other);
      const bool queried = std::count(frames.begin(), frames.end(), QUERY_IP_MODE_FRAME) > 0;
      EXPECT_EQ(queried, other <= chosen) << "device " << lab::DeviceAddress(other);
    }

    D().Click(IDC_CLOSE_CONNECTION);
    EXPECT_EQ(Buttons(), IDLE);
    EXPECT_EQ(Dlg().protocol.connectionMode, ConnectionMode::None);
    EXPECT_EQ(Dlg().udpComm.UDPGetState(), 0);
  }
}

TEST_F(DialogInLab, EachSubmitChangesTheChosenDevice) {
  StartLab(3);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(ConnectTo(1));
  ASSERT_TRUE(Requery());

  const struct {
    const char* what;
    int button;
    std::function<void(DialogDriver&)> enter;
    const char* frame;    // what the device must receive
    const char* message;  // the device's answer as shown
    std::function<std::string(DialogDriver&)> field;
    const char* after;    // the field after a new query
  } cases[] = {
      {"IP type DHCP", IDC_SUBMIT_IP_MODE, [](DialogDriver& d) { d.CheckRadio(IpModeRadio::Dhcp); },
       "24 00 01 2A 30 31 0D 0A", "Configuration Successful!", [](DialogDriver& d) { return d.IpModeText(); },
       "DHCP"},
      {"IP", IDC_SUBMIT_IP, [](DialogDriver& d) { d.SetAddressField(AddressControl::Ip, "198.18.0.111"); },
       "24 01 C6 12 00 6F 2A 42 41 0D 0A", "Configuration Successful!",
       [](DialogDriver& d) { return d.AddressText(AddressControl::Ip); }, "198.18.0.111"},
      {"mask", IDC_SUBMIT_MASK, [](DialogDriver& d) { d.SetAddressField(AddressControl::Mask, "255.255.0.0"); },
       "24 02 FF FF 00 00 2A 30 32 0D 0A", "Configuration Successful!",
       [](DialogDriver& d) { return d.AddressText(AddressControl::Mask); }, "255.255.0.0"},
      {"mask refused by the device", IDC_SUBMIT_MASK,
       [](DialogDriver& d) { d.SetAddressField(AddressControl::Mask, "255.0.255.0"); },
       "24 02 FF 00 FF 00 2A 30 32 0D 0A", "Configuration Failed!",
       [](DialogDriver& d) { return d.AddressText(AddressControl::Mask); }, "255.255.0.0"},
      {"gateway", IDC_SUBMIT_GATEWAY,
       [](DialogDriver& d) { d.SetAddressField(AddressControl::Gateway, "198.18.0.254"); },
       "24 03 C6 12 00 FE 2A 32 39 0D 0A", "Configuration Successful!",
       [](DialogDriver& d) { return d.AddressText(AddressControl::Gateway); }, "198.18.0.254"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    D().ForgetBoxes();
    c.enter(D());
    D().Click(c.button);
    ASSERT_TRUE(DialogDriver::WaitFor([&] { return !D().Boxes().empty(); }));
    EXPECT_THAT(D().BoxTexts(), ElementsAre(c.message));
    const auto frames = ReceivedByDevice(1);
    EXPECT_NE(std::find(frames.begin(), frames.end(), c.frame), frames.end()) << ::testing::PrintToString(frames);
    ASSERT_TRUE(Requery());
    EXPECT_EQ(c.field(D()), c.after);
  }
  // Nothing of this reached the other devices.
  for (int other : {0, 2}) {
    for (const std::string& frame : ReceivedByDevice(other)) {
      EXPECT_EQ(frame.substr(0, 5), "24 1B") << "device " << lab::DeviceAddress(other);
    }
  }
}

TEST_F(DialogInLab, FactoryResetOnlyAfterYes) {
  StartLab(3);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(ConnectTo(2));
  D().SetAddressField(AddressControl::Gateway, "198.18.0.99");
  D().Click(IDC_SUBMIT_GATEWAY);
  ASSERT_TRUE(DialogDriver::WaitFor([&] { return D().Boxes().size() == 1; }));

  const std::string resetFrame =
      "24 55 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 2A 34 43 0D 0A";
  auto resets = [&] {
    const auto frames = ReceivedByDevice(2);
    return std::count(frames.begin(), frames.end(), resetFrame);
  };

  // No: nothing is sent. The query that follows is a round trip after the
  // refusal, so a reset frame would have been logged before its replies.
  D().ForgetBoxes();
  D().SetYesNoAnswer(IDNO);
  D().Click(IDC_FACTORY_RESET);
  ASSERT_EQ(D().Boxes().size(), 1u);
  EXPECT_EQ(dialog::driver::Utf8(D().Boxes()[0].text), "Please Confirm to Load Factory Settings!");
  EXPECT_EQ(D().Boxes()[0].caption, "Warning");
  EXPECT_EQ(D().Boxes()[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  ASSERT_TRUE(Requery());
  EXPECT_EQ(resets(), 0);
  EXPECT_EQ(D().AddressText(AddressControl::Gateway), "198.18.0.99");

  // Yes: the reset goes out, the device answers, and its settings are the factory ones again.
  D().ForgetBoxes();
  D().SetYesNoAnswer(IDYES);
  D().Click(IDC_FACTORY_RESET);
  ASSERT_TRUE(DialogDriver::WaitFor([&] { return D().Boxes().size() == 2; }));
  EXPECT_EQ(dialog::driver::Utf8(D().Boxes()[1].text), "Configuration Successful!");
  EXPECT_EQ(resets(), 1);
  ASSERT_TRUE(Requery());
  ExpectShows(DefaultsOf(2));
}

TEST_F(DialogInLab, ConnectCloseConnectFollowsTheNewAddress) {
  StartLab(2);
  if (IsSkipped() || HasFatalFailure()) return;
  for (int device : {0, 1}) {
    D().TypeDeviceAddress(lab::DeviceAddress(device));
    D().Click(IDC_CONNECT);
    ASSERT_TRUE(D().Boxes().empty());
    ASSERT_TRUE(Requery());
    ExpectShows(DefaultsOf(device));
    D().Click(IDC_CLOSE_CONNECTION);
  }
  EXPECT_EQ(Buttons(), IDLE);
}

TEST_F(DialogInLab, DatagramFromAnotherAddressAfterConnectChangesNothing) {
  StartLab(3);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(ConnectTo(1));
  ASSERT_TRUE(Requery());

  // The dialog's endpoint, as the device saw it.
  const std::string endpoint = DialogEndpointSeenBy(lab::DeviceAddress(1) + ":23");
  ASSERT_FALSE(endpoint.empty());

  // Device .12 sends a MAC reply and a search reply nobody asked for.
  ASSERT_NO_FATAL_FAILURE(SendFromDeviceSide("198.18.0.12", endpoint,
                                             {0x24, 0x14, 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01, 0x2A, 0x30, 0x30, 0x0D,
                                              0x0A, 0x24, 0x1B, 0xC6, 0x12, 0x00, 0x0C, 0x2A, 0x30, 0x30, 0x0D, 0x0A}));

  // A round trip with the chosen device after the forged datagram: its
  // replies arrive behind it, so by then the forged one was dealt with.
  const std::vector<std::string> linesBefore = D().DeviceLines();
  D().Click(IDC_QUERY);
  ASSERT_TRUE(DialogDriver::WaitFor([&] {
    const auto frames = ReceivedByDevice(1);
    return std::count(frames.begin(), frames.end(), QUERY_IP_MODE_FRAME) == 2 &&
           std::count(frames.begin(), frames.end(), "24 16 2A 31 36 0D 0A") == 2;
  }));
  ExpectShows(DefaultsOf(1));
  EXPECT_EQ(D().DeviceLines(), linesBefore);
  // The forged sender did not become the peer: nothing was sent to it.
  EXPECT_THAT(ReceivedByDevice(2), ::testing::IsEmpty());
}

TEST_F(DialogInLab, ConnectRefusesDeviceLinesThatNameNoSingleHost) {
  StartLab(1);
  if (IsSkipped() || HasFatalFailure()) return;
  Search(1);
  const std::string endpoint = DialogEndpointSeenBy("255.255.255.255:23");
  ASSERT_FALSE(endpoint.empty());

  // A host on the link answers the search claiming the broadcast address,
  // the lab subnet's broadcast address and a multicast group.
  const std::vector<std::vector<std::uint8_t>> claims = {{255, 255, 255, 255}, {198, 18, 0, 255}, {224, 0, 0, 1}};
  for (const auto& claim : claims) {
    ASSERT_NO_FATAL_FAILURE(
        SendFromDeviceSide(lab::DeviceAddress(0), endpoint, protocol::BuildCommandFrame(protocol::CMD_SEARCH, claim.data(), 4)));
  }
  ASSERT_TRUE(DialogDriver::WaitFor([&] { return D().DeviceLines().size() == 4; }))
      << ::testing::PrintToString(D().DeviceLines());

  // Chosen and connected to, each is refused with its reason; Query and
  // Submit then send nothing, and Close gives back Idle.
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"255.255.255.255", "A broadcast address reaches every device; connect to one device's address."},
      {"198.18.0.255", "This is the broadcast address of a local subnet; connect to one device's address."},
      {"224.0.0.1", "A multicast or reserved address names no single device."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto lines = D().DeviceLines();
    const auto line = std::find(lines.begin(), lines.end(), c.line);
    ASSERT_NE(line, lines.end());
    D().SelectDeviceLine(static_cast<int>(line - lines.begin()));
    D().ForgetBoxes();
    D().Click(IDC_CONNECT);
    EXPECT_THAT(D().BoxTexts(), ElementsAre(std::string("Connection Failed！\n") + c.reason));
    EXPECT_EQ(Dlg().udpComm.UDPGetState(), 0);
    EXPECT_EQ(Buttons(), CONNECTED);
    D().Click(IDC_QUERY);
    D().CheckRadio(IpModeRadio::Dhcp);
    D().Click(IDC_SUBMIT_IP_MODE);
    D().Click(IDC_CLOSE_CONNECTION);
    EXPECT_EQ(Buttons(), IDLE);
  }

  // A device that got anything would have answered by now; the one search
  // is all the simulator ever received.
  DialogDriver::Settle(std::chrono::milliseconds(300));
  std::vector<std::string> received;
  for (const LoggedFrame& f : ParseLog(lab_->SimulatorLog())) {
    if (f.direction == "rx") received.push_back(f.to + " " + f.hex);
  }
  EXPECT_THAT(received, ElementsAre(std::string("255.255.255.255:23 ") + SEARCH_FRAME));
}

TEST_F(DialogInLab, ClearEmptiesTheFieldsAndNothingElse) {
  StartLab(2);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(ConnectTo(0));
  ASSERT_TRUE(Requery());
  const auto lines = D().DeviceLines();

  D().Click(IDC_CLEAR);
  EXPECT_EQ(D().IpModeText(), "");
  for (AddressControl c : {AddressControl::Ip, AddressControl::Mask, AddressControl::Gateway}) {
    EXPECT_EQ(D().AddressText(c), "");
  }
  EXPECT_EQ(D().MacText(), "");
  EXPECT_EQ(D().DeviceLines(), lines);
  EXPECT_EQ(D().DeviceAddressText(), lab::DeviceAddress(0));
  EXPECT_EQ(Buttons(), CONNECTED);
  EXPECT_NE(Dlg().udpComm.UDPGetState(), 0);
}

TEST_F(DialogInLab, ClosingTheWindowClosesTheEndpointAndEndsTheDialog) {
  StartLab(1);
  if (IsSkipped() || HasFatalFailure()) return;
  Search(1);
  ASSERT_NE(Dlg().udpComm.UDPGetState(), 0);  // Search leaves the endpoint open
  Dlg().SendMessage(WM_CLOSE);
  EXPECT_EQ(Dlg().udpComm.UDPGetState(), 0);
  EXPECT_TRUE(Dlg().HasEnded());
  EXPECT_EQ(Dlg().Result(), IDCANCEL);
}

}  // namespace
