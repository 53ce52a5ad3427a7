// SPDX-License-Identifier: MIT
// Writes the seeds of fuzz_serial_target: texts typed where a device address
// goes, COM names and device paths, good and bad.

#include <cctype>
#include <filesystem>
#include <string>

#include "protocol/fuzz/SeedKit.h"

namespace {

void WriteSerialTargetSeeds(const std::filesystem::path& folder) {
  const char* texts[] = {"COM1", "COM255", "com3:9600", "  COM2  ", "COM256", "COM0", "/dev/ttyUSB0",
                         "/dev/ttyUSB0:9600", "/dev/ttyS0:4000000", "/dev/pts/3", "/dev/ttyACM0:57600",
                         "/dev/serial/by-id/usb-FTDI_A1-if00:115200", "/dev/../etc/passwd", "192.168.0.100"};
  for (const std::string text : texts) {
    std::string name = "target-";  // the text, with what a file name should not hold as '_'
    for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    fuzzing::Write(folder, name, text);
  }
}

}  // namespace

int main(int argc, char** argv) { return fuzzing::SeedMain(argc, argv, WriteSerialTargetSeeds); }
