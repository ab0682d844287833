#pragma once

#include <QString>
#include <vector>

namespace orv {

// One media library as built against and as found at run time.
struct LibraryVersion {
  QString name;
  unsigned builtAgainst = 0; // AV_VERSION_INT form
  unsigned running = 0;
};

// Every library the program was built against, with the version the process runs with.
std::vector<LibraryVersion> MediaLibraryVersions();

// Empty when every library runs with the major version it was built against and at least
// the minor it was built with; otherwise the reason.
QString CheckVersions(const std::vector<LibraryVersion> &libraries);

// The components the program needs from those libraries (demuxers, filters, encoders the
// program cannot work without, the audio output). Empty when all are there; otherwise what
// is missing.
QString CheckComponents();

// Both checks: empty when the media libraries are fit for use.
QString CheckMediaLibraries();

// Keeps the libraries' own chatter (encoder statistics, notes) off the terminal: only their
// errors are printed, or everything when ORVANEL_MEDIA_LOG is set.
void QuietMediaLibraries();

} // namespace orv
