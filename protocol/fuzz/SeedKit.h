// SPDX-License-Identifier: MIT
#pragma once
// What every fuzz target's seed writer shares: frames built with the wire's
// own builder, the wire's known frames, and a main that writes one target's
// seeds into a fresh folder. Each target writes its seeds beside itself
// (<folder>/fuzz/*Seeds.cpp), in the input layout its fuzzer reads; the fuzz
// build runs every writer before the fuzzers run (cmake/Fuzzing.cmake).

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "protocol/Frame.h"
#include "protocol/FrameReader.h"

namespace fuzzing {

// A frame from its code and payload, as a device or the tool sends it.
protocol::Bytes Frame(std::uint8_t code, protocol::Bytes payload = {});
// The bytes of both, one after the other.
protocol::Bytes operator+(protocol::Bytes a, const protocol::Bytes& b);

// Replies a device gives and the commands the tool sends, each with a name
// for its seed file ("reply-…", "ack-…", "command-…").
std::vector<std::pair<std::string, protocol::Bytes>> KnownFrames();

void Write(const std::filesystem::path& folder, const std::string& name, const protocol::Bytes& bytes);
void Write(const std::filesystem::path& folder, const std::string& name, const std::string& text);

// The main of a seed writer: `PROGRAM FOLDER` empties FOLDER, then `write`
// fills it.
int SeedMain(int argc, char** argv, void (*write)(const std::filesystem::path& folder));

}  // namespace fuzzing
