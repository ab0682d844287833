// orvanel-upgrade: puts a staged, signed update in place after the program has exited and
// starts the program again. Started by the program with the staging folder it prepared.
#include <QCommandLineParser>
#include <QCoreApplication>

#include "update/update_install.h"

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOptions({{"pid", "The program to wait for.", "pid"},
                     {"staging", "The staged update.", "folder"},
                     {"program-folder", "Where the program lives.", "folder"},
                     {"key", "The update key, base64 of its 32 bytes.", "key"}});
  parser.addHelpOption();
  parser.process(app);
  if (!parser.isSet("staging") || !parser.isSet("program-folder") || !parser.isSet("key")) {
    parser.showHelp(2);
  }
  orv::UpgradeJob job;
  job.pid = parser.value("pid").toLongLong();
  job.stagingFolder = parser.value("staging");
  job.programFolder = parser.value("program-folder");
  job.key = orv::UpdateKey::FromBase64(parser.value("key").toLatin1());
  return int(orv::RunUpgrade(job));
}
