#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace orv {

// "Update.dat": the staging list the updater reads, beside the staged files. Lines end in
// "\r\n": the program's executable file name, then the full destination path of every file in
// download order. File i (from 1) of the list is staged as StagedFileName(i), its signature as
// StagedFileName(i) + ".sig".
struct UpdateList {
  QString programName;
  QStringList destinations;
};

inline const QString kUpdateListName = QStringLiteral("Update.dat");

QString StagedFileName(int index);

// Creates stagingFolder + "Update.dat" exclusively; false when it exists or cannot be written.
bool WriteUpdateList(const QString &stagingFolder, const UpdateList &list);

// Nothing when the file is missing or has no program name.
std::optional<UpdateList> ReadUpdateList(const QString &stagingFolder);

} // namespace orv
