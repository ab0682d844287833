#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace orv {

// Keeps one running Orvanel per user. The first process holds a lock file and listens on
// a local socket; a later one asks it to come forward and then leaves. Both live in a folder
// only the user can reach ($XDG_RUNTIME_DIR, else a folder of the user's own in the temporary
// folder), checked to be a real folder owned by the user with no access for others; without
// one each start runs by itself. Each side also checks that the other runs as the same user.
// A connection is cut, and its files dropped, at a line over 64 KiB, over 10,000 files or
// after 5 seconds; only absolute names are taken. Main thread only.
class SingleInstance : public QObject {
  Q_OBJECT
public:
  // name: the channel name ("Orvanel_Software" in the program, unique names in tests).
  explicit SingleInstance(const QString &name, QObject *parent = nullptr);
  ~SingleInstance() override;

  // True when this process is the first one and now listens for later starts.
  // False when another instance runs; it has then been asked to come forward and given
  // files (absolute paths) to open (best effort).
  bool Claim(const QStringList &files = {});

  // Empty when there is no private folder.
  QString SocketPath() const;

signals:
  // A later start asked this (first) instance to restore and raise its main window.
  void ActivationRequested();
  // A later start handed over the files it was given.
  void FilesHanded(const QStringList &files);

private:
  void onNewConnection();

  QString name_;
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

} // namespace orv
