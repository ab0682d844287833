#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace orv {

// Keeps one running Orvanel per user. The first process holds a lock file and listens on
// a local socket; a later one asks it to come forward and then leaves. Both live in the
// user's private runtime folder, so no other user can answer in the first one's place.
// Main thread only.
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
