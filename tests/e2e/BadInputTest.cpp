// SPDX-License-Identifier: MIT
// What the operator can type or pick that names no usable link: each text
// gets a "Connection Failed！" box (with the reason where there is one) or the
// behaviour the dialog defines, never a crash, a hang, or an open of
// something that is not a serial port. Nothing here sends a packet beyond
// loopback, and nothing presses Search.
//
// The plain failures of ConnectionStatesTest ("", letters, padded addresses,
// 0.0.0.0, broadcast and multicast) and the device files of SerialDialogTest
// (/dev/null, /dev/stdin, /dev/tty, /dev/console, COM0, "..") are not
// repeated here.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialog/ChronelDlg.h"
#include "dialog/driver/DialogDriver.h"
#include "posix/testing/PtyPair.h"
#include "tests/e2e/OffscreenDialog.h"

namespace {

namespace fs = std::filesystem;
using dialog::driver::DialogDriver;

const std::string FAILED = "Connection Failed\xA3\xA1";  // full-width '!' in GBK
const std::vector<bool> CONNECTED{false, false, true};
const std::vector<bool> IDLE{true, true, false};
// A single-line edit keeps the first 32,767 characters of what is typed or
// pasted into it, as its Windows counterpart does unless told otherwise.
constexpr std::size_t EDIT_LIMIT = 32767;

// Tells whether anything opened the watched files since the last look: an
// open leaves no other trace once the file is closed again.
class OpenWatch {
 public:
  OpenWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool Add(const std::string& path) { return fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0; }
  bool OpenedSinceLastLook() {
    alignas(inotify_event) std::array<char, 4096> events;
    bool opened = false;
    while (read(fd_, events.data(), events.size()) > 0) opened = true;
    return opened;
  }

 private:
  int fd_;
};

// Things a path under /dev/shm (writable by anyone) may lead to, planted as
// another user could: a link to a real serial line, a FIFO (whose open
// without O_NONBLOCK waits for a writer for ever) and a plain file.
class PlantedFiles {
 public:
  explicit PlantedFiles(const std::string& serialLine) {
    const std::string stem = "/dev/shm/chronel-bad-input-" + std::to_string(getpid());
    link = stem + "-link";
    fifo = stem + "-fifo";
    file = stem + "-file";
    fs::create_symlink(serialLine, link);
    mkfifo(fifo.c_str(), 0666);
    std::ofstream(file) << "not a port\n";
  }
  ~PlantedFiles() {
    std::error_code ignored;
    for (const std::string& path : {link, fifo, file}) fs::remove(path, ignored);
  }
  PlantedFiles(const PlantedFiles&) = delete;
  PlantedFiles& operator=(const PlantedFiles&) = delete;

  std::string link, fifo, file;
};

class BadInput : public OffscreenDialog {
 protected:
  // Connect with `text` in the device-address edit: one box with `box`,
  // Connected with `mode`, and no link open; Close then gives back Idle.
  void ExpectRefused(const std::string& text, const std::string& box, ConnectionMode mode) {
    driver->ForgetBoxes();
    driver->TypeDeviceAddress(text);
    driver->Click(IDC_CONNECT);
    ASSERT_EQ(driver->Boxes().size(), 1u);
    EXPECT_EQ(std::string(driver->Boxes()[0].text), box);
    EXPECT_EQ(driver->Boxes()[0].type, MB_OK);
    EXPECT_EQ(driver->ConnectionButtons(), CONNECTED);
    EXPECT_EQ(dialog.protocol.connectionMode, mode);
    EXPECT_EQ(dialog.serialPort.GetComState(), 0);
    EXPECT_EQ(dialog.udpComm.UDPGetState(), 0);
    driver->Click(IDC_CLOSE_CONNECTION);
    EXPECT_EQ(driver->ConnectionButtons(), IDLE);
  }
};

TEST_F(BadInput, TextsThatNameNeitherALineNorAnAddressGetThePlainFailure) {
  const std::string longLetters(100000, 'a');
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"blanks only", "   "},
      {"a tab", "\t"},
      {"100,000 letters", longLetters},
      {"100,000 digits", std::string(100000, '7')},
      {"a baud rate of 100,000 digits", "COM1:" + std::string(100000, '9')},
      {"Chinese typed (UTF-8)", "\xE8\xAE\xBE\xE5\xA4\x87"},
      {"GBK bytes typed raw", "\xC9\xE8\xB1\xB8"},
      {"full-width digit", "COM\xEF\xBC\x91"},
      {"non-ASCII device name", "/dev/tty\xC3\xA9"},
      {"address with full-width dots", "127\xE3\x80\x82" "0\xE3\x80\x82" "0\xE3\x80\x82" "1"},
      {"COM256", "COM256"},
      {"COM-1", "COM-1"},
      {"COM+1", "COM+1"},
      {"baud 0", "COM1:0"},
      {"baud abc", "COM1:abc"},
      {"baud negative", "COM1:-9600"},
      {"baud above the highest", "COM1:4000001"},
      {"baud beyond 32 bits", "COM1:99999999999"},
      {"empty baud", "COM1:"},
      {"two bauds", "COM1:9600:9600"},
      {"/dev/ alone", "/dev/"},
      {"/dev/pts/ with nothing after", "/dev/pts/"},
      {"/dev/../etc/passwd", "/dev/../etc/passwd"},
      {"/dev/./null", "/dev/./null"},
      {"an address with a port", "127.0.0.1:23"},
      {"five fields", "127.0.0.1.1"},
      {"a field above 255", "127.0.0.256"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(c.text, FAILED, ConnectionMode::Udp);
  }
  // Connect reads the edit as it holds the long text, and keeps it there.
  driver->TypeDeviceAddress(longLetters);
  driver->Click(IDC_CONNECT);
  EXPECT_EQ(driver->DeviceAddressText(), longLetters.substr(0, EDIT_LIMIT));
  driver->Click(IDC_CLOSE_CONNECTION);
}

TEST_F(BadInput, DevicePathsThatAreNoUsableLineSayWhyAndOpenNothing) {
  posix::testing::PtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  PlantedFiles planted(pty.SlavePath());
  OpenWatch watch;
  for (const std::string& path : {pty.SlavePath(), planted.fifo, planted.file}) ASSERT_TRUE(watch.Add(path)) << path;
  // The watch sees an open through the planted link.
  close(open(planted.link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
  ASSERT_TRUE(watch.OpenedSinceLastLook());

  const std::string longPath = "/dev/" + std::string(100000, 'p');
  const struct {
    const char* what;
    std::string path;
    std::string speed;
    std::string reason;
  } cases[] = {
      {"a pty that does not exist", "/dev/pts/99999", "", "no such port"},
      {"a device name longer than any path", longPath, "", "no such port"},
      {"a directory", "/dev/shm", "", "not a serial port"},
      {"a directory with a speed", "/dev/shm", ":9600", "not a serial port"},
      {"the pty master multiplexer", "/dev/ptmx", "", "not a serial port"},
      {"this process's own descriptor", "/dev/fd/1", "", "not a serial port"},
      {"a planted link to a serial line", planted.link, "", "not a serial port"},
      {"a planted FIFO", planted.fifo, "", "not a serial port"},
      {"a planted file", planted.file, "", "not a serial port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The box names the path as far as the edit kept it.
    const std::string shown = c.path.substr(0, EDIT_LIMIT);
    ExpectRefused(c.path + c.speed, FAILED + "\n" + shown + ": " + c.reason, ConnectionMode::Serial);
    EXPECT_FALSE(watch.OpenedSinceLastLook());
  }

  // A bad speed after a real line fails before the line is touched.
  for (const char* speed : {":0", ":abc", ":99999999999", ":"}) {
    SCOPED_TRACE(speed);
    ExpectRefused(pty.SlavePath() + speed, FAILED, ConnectionMode::Udp);
    EXPECT_FALSE(watch.OpenedSinceLastLook());
  }
}

TEST_F(BadInput, ALineAnotherProgramHoldsIsInUse) {
  posix::testing::PtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  // Another program has the line open and locked, as a terminal program does.
  const int held = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  ExpectRefused(pty.SlavePath(), FAILED + "\n" + pty.SlavePath() + ": in use by another program",
                ConnectionMode::Serial);
  close(held);
}

TEST_F(BadInput, ALocalAddressNoInterfaceHasStillConnectsTowardsOneLoopbackHost) {
  // The local address was picked from the list while its interface existed;
  // the interface has gone since. The endpoint then goes out from an address
  // the system picks, as when the text is no address at all.
  for (const char* local : {"198.18.200.1", "", "not an address", "255.255.255.255"}) {
    SCOPED_TRACE(std::string("local address \"") + local + "\"");
    dialog.localAddressCombo.ResetContent();
    dialog.localAddressCombo.AddString(local);
    driver->SelectLocalAddressLine(0);
    ASSERT_EQ(dialog.localAddress, CString(local));

    driver->ForgetBoxes();
    // Nothing listens there: the device's refusal must not end the endpoint.
    driver->TypeDeviceAddress("127.3.2.1");
    driver->Click(IDC_CONNECT);
    EXPECT_TRUE(driver->Boxes().empty());
    EXPECT_EQ(driver->ConnectionButtons(), CONNECTED);
    EXPECT_EQ(dialog.udpComm.UDPGetState(), 1);
    driver->Click(IDC_QUERY);
    DialogDriver::Settle(std::chrono::milliseconds(100));
    EXPECT_TRUE(driver->Boxes().empty());
    EXPECT_EQ(dialog.udpComm.UDPGetState(), 1);

    driver->Click(IDC_CLOSE_CONNECTION);
    EXPECT_EQ(dialog.udpComm.UDPGetState(), 0);
    EXPECT_EQ(driver->ConnectionButtons(), IDLE);
  }
}

}  // namespace
