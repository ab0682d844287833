#pragma once

#include <QByteArray>
#include <QString>

namespace orv::test {

// A digest of everything under folder: every path, its kind, a link's target and a file's
// bytes. Two equal digests mean the folder was left exactly as it was.
QByteArray FolderDigest(const QString &folder);

} // namespace orv::test
