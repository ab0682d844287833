#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

#include "update/update_network.h"
#include "update/update_signature.h"

class QNetworkReply;

namespace orv {

// One file to fetch: where it comes from, where the updater will put it, and the digest and
// size the signed update text gives for it.
struct UpdateFile {
  QUrl url;
  QString destination; // full path inside the program folder
  QByteArray sha256;   // raw 32 bytes
  qint64 size = -1;
};

// The start of every staging folder's name; the updater removes only such folders.
inline const QString kStagingPrefix = QStringLiteral("orvanel-update-");

// A private folder (mode 0700) for one update's files, made under root; empty on failure.
QString CreateStagingFolder(const QString &root);

// Streams each file into the staging folder (StagedFileName(i)), stopping at the size the
// signed text gives, checks its SHA-256 against the text, then fetches URL + ".sig" and checks
// the file against that too. Files come one after another; any failure, and Cancel,
// remove the whole staging folder, so nothing half-done is left. The program folder is never
// written here. Main thread; never blocks it.
class UpdateDownloader : public QObject {
  Q_OBJECT
public:
  enum class Status {
    Ok,
    NetworkFailed, // no connection, HTTP error, no announced length, stalled server
    Failed,        // short or long file, wrong digest, missing or wrong signature, staging file
                   // not writable
    Cancelled,
  };
  Q_ENUM(Status)

  // Without a key nothing verifies, so every file fails.
  UpdateDownloader(UpdateNetworkSettings settings, std::optional<UpdateKey> key,
                   QObject *parent = nullptr);
  ~UpdateDownloader() override;

  // False when already running or the list is empty.
  bool Start(const QList<UpdateFile> &files, const QString &stagingFolder);
  void Cancel();
  bool Running() const { return running_; }
  // The bytes of the current file so far; the announced length once known.
  qint64 Received() const { return received_; }

signals:
  // index counts from 1.
  void FileStarted(int index, int count);
  void LengthKnown(qint64 totalBytes);
  void Progress(qint64 receivedBytes, qint64 totalBytes);
  void Finished(orv::UpdateDownloader::Status status);

private:
  void StartFile();
  void onMetaDataChanged();
  void onReadyRead();
  void onFileFinished();
  void onSignatureFinished();
  // The reply that just finished, released; null when it no longer matters (cancelled,
  // stopped, or none).
  QNetworkReply *TakeFinishedReply();
  void Fail(Status status);
  QString StagedPath(int index) const;

  QNetworkAccessManager network_;
  UpdateNetworkSettings settings_;
  std::optional<UpdateKey> key_;
  QList<UpdateFile> files_;
  QString staging_;
  int index_ = 0; // 0-based position in files_
  QPointer<QNetworkReply> reply_;
  std::unique_ptr<QFile> file_;
  void onSignatureReadyRead();
  QByteArray signature_;
  QCryptographicHash hash_{QCryptographicHash::Sha256};
  qint64 total_ = -1;
  qint64 received_ = 0;
  bool running_ = false;
  bool cancelling_ = false;
};

} // namespace orv
