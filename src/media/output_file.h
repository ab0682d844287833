#pragma once

#include <QString>
#include <functional>

namespace orv {

// How an output file comes to be, so that parallel runs into one folder and interrupted runs
// never lose or fake a file:
//
// - It is written under a temporary name in the final file's folder,
//   ".NAME.orvanel-HOST-PID-RANDOM.part", created exclusively and without following links. A
//   NAME too long to fit there whole is its head, cut between characters, "~" and a digest of
//   the whole, so that every legal output name has a temporary.
// - Once complete it is flushed to disk and published under its final name by link(), which
//   fails when the name exists in any form (a file, a directory, a link, even a dangling one):
//   the name is taken atomically, and a run that finds it taken moves to the next name. Where
//   the file system has no hard links, rename with RENAME_NOREPLACE does the same; where that
//   is missing too, the final name is first reserved by an exclusive create, then the
//   temporary is renamed over that reservation.
// - A stopped or failed output is removed. A temporary whose run was killed is recognised by
//   its name and removed by the next run in that folder: on the same host when its process no
//   longer lives, from any host once it is older than a day.
class PartFile {
public:
  PartFile() = default;
  ~PartFile(); // removes a temporary that was never published
  PartFile(const PartFile &) = delete;
  PartFile &operator=(const PartFile &) = delete;

  // Creates the temporary for finalName (mode 0666 less the umask), after clearing stale ones
  // from its folder. False with a message when the folder cannot take it. With overwrite, a
  // finalName that is a device or a pipe is written directly instead: such a thing is never
  // replaced by a file.
  bool Create(const QString &finalName, bool overwrite, QString &error);
  int Fd() const { return fd_; }
  // The system's error number of the last failure to create or publish, 0 for none.
  int LastErrno() const { return lastErrno_; }
  const QString &Path() const { return path_; }

  // Flushes and closes the file and gives it its final name: finalName, else, while that is
  // taken, the names nextName gives one after another (none when it is empty or returns an
  // empty name). overwrite replaces an existing finalName instead (the link itself, never its
  // target). Returns the name taken; empty, with a message, on failure (the temporary stays
  // until Discard or destruction).
  QString Publish(const QString &finalName, bool overwrite,
                  const std::function<QString(const QString &)> &nextName, QString &error);
  // Closes and removes the temporary.
  void Discard();

private:
  int fd_ = -1;
  int lastErrno_ = 0;
  QString path_; // the temporary; empty once published, or when writing directly
  bool direct_ = false;
};

// The name a temporary of finalName gets in this process, with random as its last part.
QString PartFileName(const QString &finalName, const QString &random);

// True when fileName (no folder) is such a temporary; its host, process and age may be stale.
bool IsPartFileName(const QString &fileName, QString *host = nullptr, qint64 *pid = nullptr);

// Removes the stale temporaries of folder; returns how many.
int RemoveStalePartFiles(const QString &folder);

// True when name exists in any form (a dangling link counts), or a run is writing it now (its
// temporary is there; names are compared as text, never as patterns).
bool OutputNameTaken(const QString &name);

} // namespace orv
