#pragma once

#include <QByteArray>
#include <QString>

namespace orv {

// Gives path these bytes in one step: they are written to a temporary beside it (created
// exclusively, never through a link), flushed to disk, then renamed over path. Whatever held
// the name before, a link included, is replaced itself; a link's target is never written.
// False with the system's reason when anything fails; the temporary is then removed.
bool ReplaceFileWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace orv
