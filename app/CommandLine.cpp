// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include <QCoreApplication>
#include <cstdio>

#include "chronel/Version.h"

namespace cli {

// Every failure leaves through UsageError, whose status the caller returns. Parsing comes first,
// then help, version and the positional count, so a bad option wins over --help, while --help
// still answers when there are surplus arguments.
int UsageError(const char* program, const QString& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for the options.\n", program, qPrintable(message), program);
  return EXIT_USAGE;
}

std::optional<int> HandleStandardOptions(QCommandLineParser& parser, int argc, char** argv, const char* program,
                                         qsizetype maxPositional) {
  // The parser's help text names the program through the application
  // object; a plain core application serves for the parsing.
  int coreArgc = 1;
  // Qt keeps a reference to coreArgc, so it is declared first and outlives the object. Both end on
  // return, leaving the caller free to make its own QApplication.
  const QCoreApplication core(coreArgc, argv);
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
  const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
  parser.addOption(help);
  parser.addOption(version);
  // parse() only reports an error, where process() would exit by itself.
  if (!parser.parse(arguments)) return UsageError(program, parser.errorText());
  if (parser.isSet(help)) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("%s %s\n", program, CHRONEL_VERSION);
    return 0;
  }
  // With a cap of 1 and the arguments "a b", index 1 names 'b', the first one too many.
  if (parser.positionalArguments().size() > maxPositional) {
    return UsageError(program, "unexpected argument '" + parser.positionalArguments().value(maxPositional) + "'");
  }
  return std::nullopt;
}

}  // namespace cli
