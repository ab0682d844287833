/*
 * Writes and reads the staging list that pairs the program name with each file's destination, one
 * "\r\n"-ended line per entry; ReadUpdateList takes back the layout WriteUpdateList produces.
 */
#include "update/update_list.h"

#include <QFile>

namespace orv {

QString StagedFileName(int index) {
  return QStringLiteral("file-%1").arg(index);
}

bool WriteUpdateList(const QString &stagingFolder, const UpdateList &list) {
  QFile file(stagingFolder + '/' + kUpdateListName);
  // NewOnly makes creation exclusive, so an existing list is never overwritten.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  QByteArray text = list.programName.toUtf8() + "\r\n";
  for (const QString &destination : list.destinations) text += destination.toUtf8() + "\r\n";
  const bool written = file.write(text) == text.size() && file.flush();
  file.close();
  if (!written) file.remove();
  return written;
}

std::optional<UpdateList> ReadUpdateList(const QString &stagingFolder) {
  QFile file(stagingFolder + '/' + kUpdateListName);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
  // The final "\r\n" leaves one empty piece: "p\r\n/a\r\n" splits into p, /a and an empty string,
  // which is dropped.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  if (lines.isEmpty() || lines.first().isEmpty()) return std::nullopt;
  UpdateList list;
  list.programName = lines.takeFirst();
  list.destinations = lines;
  return list;
}

} // namespace orv
