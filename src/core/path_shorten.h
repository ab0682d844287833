#pragma once

#include <QString>

namespace orv {

// Shortens a "/"-separated path to at most limit characters for display: folders next to
// the file name are replaced, one per pass, by a single "..", e.g. /a/b/c/x.avi becomes
// /a/b/../x.avi, then /a/../x.avi, then /../x.avi. What is still too long is cut and ends
// in "..". The list uses limit 45, the progress text 63.
QString ShortenPath(const QString &path, int limit);

} // namespace orv
