// orvanel-upgrade: puts a staged, signed update in place after the program has exited and
// starts the program again. Started by the program with the staging folder it prepared; it
// updates the program folder beside it (its own folder, or ../share/orvanel when installed) and
// trusts only the key there.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

#include "core/folders.h"
#include "update/update_install.h"

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOptions(
      {{"pid", "The program to wait for.", "pid"}, {"staging", "The staged update.", "folder"}});
  parser.addHelpOption();
  parser.process(app);
  if (!parser.isSet("staging")) parser.showHelp(2);
  if (::geteuid() == 0) {
    std::fputs("orvanel-upgrade: refusing to install an update as the superuser\n", stderr);
    return int(orv::UpgradeResult::Refused);
  }
  orv::UpgradeJob job;
  job.pid = parser.value("pid").toLongLong();
  job.stagingFolder = parser.value("staging");
  job.executablesFolder = orv::ExecutablesFolder();
  job.programFolder = orv::ProgramFolderBeside(job.executablesFolder);
  job.key = orv::UpdateKey::FromPemFile(orv::ShippedUpdateKeyPath(job.programFolder));
  if (!job.key) {
    std::fputs("orvanel-upgrade: no usable update key beside the program\n", stderr);
    return int(orv::UpgradeResult::Refused);
  }
  return int(orv::RunUpgrade(job));
}
