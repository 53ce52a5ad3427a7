// SPDX-License-Identifier: MIT
#pragma once
// The command-line conventions every Chronel program keeps: --help prints
// the usage on standard output and ends with status 0, --version prints
// "NAME VERSION" the same way, and a bad option or argument ends with a
// one-line reason on standard error and status 2.

#include <QCommandLineParser>
#include <QStringList>
#include <optional>

namespace cli {

constexpr int EXIT_USAGE = 2;

// Adds --help and --version to `parser`, parses the program's command line
// and takes care of help, version and errors. Gives the status to end with,
// or nullopt when the program should run (the parser then holds the values);
// `maxPositional` caps the positional arguments accepted. Call it before the
// QApplication is made: it touches no window system, so help, version and
// errors work without a display and print nothing else.
std::optional<int> HandleStandardOptions(QCommandLineParser& parser, int argc, char** argv, const char* program,
                                         qsizetype maxPositional = 0);

// Prints "PROGRAM: MESSAGE" and the hint to --help on standard error; gives EXIT_USAGE.
int UsageError(const char* program, const QString& message);

}  // namespace cli
