#pragma once

#include <QString>
#include <optional>

namespace orv {

// The last part of a URL when it is a plain file name (letters, digits, " ._-+~()"; not "."
// or ".."), nothing otherwise: a query, an escape or a separator there is refused.
std::optional<QString> PlainFileNameOfUrl(const QString &url);

// Where a downloaded file goes: program folder + the destination line without its first 8
// characters and one leading separator + the file name of the URL. Refused (nothing) when the
// folder is absolute, holds "..", or leads out of the program folder through a symbolic link
// that exists now, or when the URL does not end in a plain file name. "\" counts as "/".
std::optional<QString> ResolveDestination(const QString &programFolder,
                                          const QString &destinationLine, const QString &url);

// True when path, once its existing part is resolved through links, lies inside folder.
bool StaysInside(const QString &folder, const QString &path);

} // namespace orv
