/*
 * Downloads the files of a signed update into a staging folder, one at a time, for the separate
 * updater to install. Start checks the free room and calls StartFile. For each file,
 * onMetaDataChanged accepts only a 200 response whose announced length matches the signed size.
 * onReadyRead streams the body into the staged file and the hash. onFileFinished checks the size
 * and digest, then fetches the ".sig". onSignatureFinished verifies the file read back from disk,
 * keeps the signature and moves on. Every failure path ends in Fail, which aborts the reply,
 * removes the staging folder and emits Finished.
 */
#include "update/update_downloader.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "update/update_list.h"

namespace orv {

namespace {

// A signature body longer than 64 bytes fails the file.
constexpr qint64 kSignatureBytes = 64;
// Room kept free beyond the files themselves.
constexpr qint64 kSpareBytes = 1 << 20;

// The nearest folder of path that exists.
QString ExistingFolder(QString path) {
  // absolutePath of the root is the root itself, so the climb stops there.
  while (!path.isEmpty() && !QFileInfo(path).isDir()) {
    const QString parent = QFileInfo(path).absolutePath();
    if (parent == path) break;
    path = parent;
  }
  return path;
}

// Room for the files both where they are staged and beside their destinations, where the
// updater writes them before renaming.
bool HasRoom(const QString &staging, const QList<UpdateFile> &files) {
  // Each folder must hold the whole total, not its own share: files of 10 MB and 5 MB need 15 MB
  // plus 1 MiB free on the staging volume and on each destination volume; a negative size counts
  // as 0.
  qint64 total = kSpareBytes;
  for (const UpdateFile &file : files) total += std::max<qint64>(file.size, 0);
  QStringList folders{staging};
  for (const UpdateFile &file : files) folders << ExistingFolder(file.destination);
  for (const QString &folder : folders) {
    const QStorageInfo storage(folder);
    if (!storage.isValid() || storage.bytesAvailable() < total) return false;
  }
  return true;
}

bool IsStallOrNetwork(QNetworkReply::NetworkError error) {
  switch (error) {
  case QNetworkReply::OperationCanceledError: // the stall timer ends a request this way
  case QNetworkReply::TimeoutError:
  case QNetworkReply::ConnectionRefusedError:
  case QNetworkReply::HostNotFoundError:
  case QNetworkReply::TemporaryNetworkFailureError:
  case QNetworkReply::NetworkSessionFailedError:
  case QNetworkReply::ProxyConnectionRefusedError:
  case QNetworkReply::ProxyNotFoundError:
  case QNetworkReply::ProxyTimeoutError:
  case QNetworkReply::SslHandshakeFailedError:
  case QNetworkReply::UnknownNetworkError:
    return true;
  default:
    return false;
  }
}

} // namespace

QString CreateStagingFolder(const QString &root) {
  if (!QDir().mkpath(root)) return {};
  QTemporaryDir dir(QDir(root).filePath(kStagingPrefix + QStringLiteral("XXXXXX")));
  if (!dir.isValid()) return {};
  // Without this, the folder would be deleted when dir goes out of scope.
  dir.setAutoRemove(false);
  return dir.path();
}

UpdateDownloader::UpdateDownloader(UpdateNetworkSettings settings, std::optional<UpdateKey> key,
                                   QObject *parent)
    : QObject(parent), settings_(std::move(settings)), key_(std::move(key)) {}

UpdateDownloader::~UpdateDownloader() {
  // Setting cancelling_ first makes TakeFinishedReply drop the finished signal that abort raises;
  // the folder is removed without any Finished being emitted.
  if (running_) {
    cancelling_ = true;
    if (reply_) reply_->abort();
    file_.reset();
    QDir(staging_).removeRecursively();
  }
}

QString UpdateDownloader::StagedPath(int index) const {
  return staging_ + '/' + StagedFileName(index + 1);
}

bool UpdateDownloader::Start(const QList<UpdateFile> &files, const QString &stagingFolder) {
  if (running_ || files.isEmpty()) return false;
  files_ = files;
  staging_ = stagingFolder;
  index_ = 0;
  running_ = true;
  cancelling_ = false;
  if (!HasRoom(staging_, files_)) {
    // Deferred, so the failure arrives after Start has returned true and the caller has connected.
    QTimer::singleShot(0, this, [this] { Fail(Status::Failed); });
    return true;
  }
  StartFile();
  return true;
}

void UpdateDownloader::StartFile() {
  total_ = -1;
  received_ = 0;
  hash_.reset();
  emit FileStarted(index_ + 1, int(files_.size()));
  // A FileStarted handler may have cancelled.
  if (!running_) return;
  const UpdateFile &file = files_[index_];
  if (!IsAllowedUpdateUrl(file.url, settings_)) {
    QTimer::singleShot(0, this, [this] { Fail(Status::NetworkFailed); });
    return;
  }
  file_ = std::make_unique<QFile>(StagedPath(index_));
  // NewOnly fails when a file of that name is already staged.
  if (!file_->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    QTimer::singleShot(0, this, [this] { Fail(Status::Failed); });
    return;
  }
  reply_ = StartUpdateRequest(network_, file.url, settings_);
  connect(reply_, &QNetworkReply::metaDataChanged, this, &UpdateDownloader::onMetaDataChanged);
  connect(reply_, &QNetworkReply::readyRead, this, &UpdateDownloader::onReadyRead);
  connect(reply_, &QNetworkReply::finished, this, &UpdateDownloader::onFileFinished);
}

void UpdateDownloader::onMetaDataChanged() {
  const std::optional<qint64> length = AnnouncedLength(reply_);
  const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Only the first 200 response sets total_; any other response leaves it at -1, so its body is
  // skipped.
  if (total_ >= 0 || status != 200) return;
  if (!length) {
    Fail(Status::NetworkFailed); // without a length nothing of the body is taken
    return;
  }
  // With a signed size of 1000, an announced 1200 fails before a byte is written.
  if (*length != files_[index_].size) {
    Fail(Status::Failed); // not the file the text names: nothing more of it is read
    return;
  }
  total_ = *length;
  emit LengthKnown(total_);
}

void UpdateDownloader::onReadyRead() {
  if (!file_) return;
  if (total_ < 0) {
    // An error page: its body is not kept; the reply fails when it finishes.
    reply_->skip(reply_->bytesAvailable());
    return;
  }
  // One byte more than the signed size is enough to know it is too long.
  const QByteArray piece = reply_->read(files_[index_].size - received_ + 1);
  // Never more than the signed size is kept; less is caught at the end.
  if (received_ + piece.size() > files_[index_].size || file_->write(piece) != piece.size()) {
    Fail(Status::Failed);
    return;
  }
  // The hash covers exactly the bytes written to the staged file.
  hash_.addData(piece);
  received_ += piece.size();
  emit Progress(received_, total_);
}

QNetworkReply *UpdateDownloader::TakeFinishedReply() {
  QNetworkReply *reply = reply_;
  if (reply == nullptr) return nullptr;
  reply->deleteLater();
  reply_ = nullptr;
  // The reply is deleted either way; it is returned only while the download still runs and is not
  // cancelling.
  return cancelling_ || !running_ ? nullptr : reply;
}

void UpdateDownloader::onFileFinished() {
  QNetworkReply *reply = TakeFinishedReply();
  if (reply == nullptr) return;
  if (reply->error() != QNetworkReply::NoError) {
    // Before the length is known the server never really answered: a network failure.
    Fail(IsStallOrNetwork(reply->error()) || total_ < 0 ? Status::NetworkFailed : Status::Failed);
    return;
  }
  // Finishing without an error but with no accepted length counts as a network failure.
  if (total_ < 0) {
    Fail(Status::NetworkFailed);
    return;
  }
  if (reply->bytesAvailable() > 0) {
    reply_ = reply; // let the last piece go through the same path
    onReadyRead();
    reply_ = nullptr;
    // The last piece may have failed the file, and Finished has then already been emitted.
    if (!running_) return;
  }
  // received_ cannot exceed the size, so this catches a short body, a failed flush or a wrong
  // digest.
  if (!file_->flush() || received_ != total_ || received_ != files_[index_].size ||
      hash_.result() != files_[index_].sha256) {
    Fail(Status::Failed);
    return;
  }
  file_->close();

  QUrl signatureUrl = files_[index_].url;
  signatureUrl.setPath(signatureUrl.path() + ".sig");
  signature_.clear();
  reply_ = StartUpdateRequest(network_, signatureUrl, settings_);
  // No length check here; onSignatureReadyRead bounds the body instead.
  connect(reply_, &QNetworkReply::readyRead, this, &UpdateDownloader::onSignatureReadyRead);
  connect(reply_, &QNetworkReply::finished, this, &UpdateDownloader::onSignatureFinished);
}

void UpdateDownloader::onSignatureReadyRead() {
  signature_ += reply_->read(kSignatureBytes + 1 - signature_.size());
  // The 65th byte fails the file and removes the staging folder.
  if (signature_.size() > kSignatureBytes) Fail(Status::Failed);
}

void UpdateDownloader::onSignatureFinished() {
  // Leftover bytes are drained before the reply is taken; if that fails, running_ is false and
  // TakeFinishedReply gives null.
  if (reply_ && reply_->bytesAvailable() > 0) onSignatureReadyRead();
  QNetworkReply *reply = TakeFinishedReply();
  if (reply == nullptr) return;
  const QByteArray signature = signature_;
  if (reply->error() != QNetworkReply::NoError ||
      reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
    Fail(IsStallOrNetwork(reply->error()) ? Status::NetworkFailed : Status::Failed);
    return;
  }
  QFile staged(StagedPath(index_));
  // The file read back from disk is verified, so the signature covers what is stored, not what was
  // received.
  if (!staged.open(QIODevice::ReadOnly) || !key_ || !key_->Verify(staged.readAll(), signature)) {
    Fail(Status::Failed);
    return;
  }
  // Kept for the updater, which checks the file again before it moves it into place.
  QFile signatureFile(StagedPath(index_) + ".sig");
  if (!signatureFile.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
      signatureFile.write(signature) != signature.size() || !signatureFile.flush()) {
    Fail(Status::Failed);
    return;
  }
  signatureFile.close();
  file_.reset();

  // The next file goes into the same staging folder; after the last one the folder is kept for the
  // updater.
  if (++index_ < files_.size()) {
    StartFile();
    return;
  }
  running_ = false;
  emit Finished(Status::Ok);
}

void UpdateDownloader::Cancel() {
  if (!running_) return;
  cancelling_ = true;
  if (reply_) {
    QNetworkReply *reply = reply_;
    // reply_ is cleared before abort, so the aborted reply's finished slot finds nothing to take.
    reply_ = nullptr;
    reply->abort();
    reply->deleteLater();
  }
  Fail(Status::Cancelled);
}

void UpdateDownloader::Fail(Status status) {
  if (!running_) return;
  // running_ goes false first, so any later Fail, or a signal from the aborted reply, returns at
  // once.
  running_ = false;
  cancelling_ = true;
  if (reply_) {
    QNetworkReply *reply = reply_;
    reply_ = nullptr;
    reply->abort();
    reply->deleteLater();
  }
  file_.reset();
  // This removes the files already verified as well, not only the current one.
  QDir(staging_).removeRecursively();
  emit Finished(status);
}

} // namespace orv
