#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "core/version.h"

namespace {

const char *kUsage = "Usage: orvanel-cli [--help | --version]\n"
                     "\n"
                     "Headless front end of Orvanel, the batch video watermarker.\n"
                     "\n"
                     "Options:\n"
                     "  --help     show this text and exit\n"
                     "  --version  print the program version and exit\n";

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.isEmpty() || args.first() == "--help" || args.first() == "-h") {
    std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
    return args.isEmpty() ? 2 : 0;
  }
  if (args.first() == "--version") {
    std::printf("orvanel-cli %s\n", orv::kVersion);
    return 0;
  }
  std::fprintf(stderr, "orvanel-cli: unknown command '%s'\n%s", qPrintable(args.first()), kUsage);
  return 2;
}
