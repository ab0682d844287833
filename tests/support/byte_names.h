#pragma once

#include <QFile>
#include <QString>
#include <filesystem>
#include <system_error>

namespace orv::test {

// Removes everything in folder, whatever the bytes of its names: Qt's own removal cannot reach
// a name that is not UTF-8, and would leave the folder behind.
inline void EmptyFolder(const QString &folder) {
  const std::filesystem::path root(QFile::encodeName(folder).toStdString());
  std::error_code ignored;
  for (const auto &entry : std::filesystem::directory_iterator(root, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

} // namespace orv::test
