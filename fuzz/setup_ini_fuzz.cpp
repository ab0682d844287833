// The settings file: whatever it holds, every key reads as a value or its default.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "core/folders.h"
#include "core/setup_ini.h"
#include "fuzz_main.h"

namespace {
QTemporaryDir *folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  StartApplication(argc, argv);
  folder = new QTemporaryDir; // removed when the run ends
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString path = folder->path() + "/";
  {
    QFile file(path + "Setup.ini");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
  }
  const orv::SetupIni ini(orv::Folders{path, path});
  for (const char *key : {"OutPath", "SnapPath", "AfterDone", "Priority", "Sound", "Volume",
                          "UpdateDays", "ShowShapes", "logo", "Tips"}) {
    ini.ReadString(key, "default");
    ini.ReadInt(key, 7);
    ini.ReadBool(key, true);
  }
  return 0;
}
