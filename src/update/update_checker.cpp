/*
 * Fetches an update text and then the same URL with ".sig" added, caps each body as it streams in,
 * and emits Finished with the text and signature only when the key verifies the text. Start resets
 * the state and calls Get. Get picks the byte bound and connects three reply slots.
 * onReplyFinished moves from the text fetch to the signature fetch by setting fetchingSignature_.
 * Every ending goes through Finish, which clears reply_ so that Running reports false again.
 */
#include "update/update_checker.h"

#include <QNetworkReply>
#include <QTimer>

namespace orv {

namespace {

// Both files are small; anything larger is not an update text or its signature, and is cut
// off as soon as it is announced or has arrived.
constexpr qint64 kMaxTextBytes = 1 << 20;
constexpr qint64 kMaxSignatureBytes = 512;

} // namespace

UpdateChecker::UpdateChecker(UpdateNetworkSettings settings, std::optional<UpdateKey> key,
                             QObject *parent)
    : QObject(parent), settings_(std::move(settings)), key_(std::move(key)) {}

bool UpdateChecker::Start(const QUrl &url) {
  if (Running()) return false;
  url_ = url;
  fetchingSignature_ = false;
  text_.clear();
  if (!IsAllowedUpdateUrl(url, settings_)) {
    // Reported like any network failure, but never before the caller has connected.
    QTimer::singleShot(0, this, [this] { emit Finished(Status::NetworkFailed, {}, {}); });
    return true;
  }
  Get(url);
  return true;
}

void UpdateChecker::Get(const QUrl &url) {
  body_.clear();
  // The signature fetch is capped at 512 bytes and the text at 1 << 20 = 1,048,576 bytes.
  bound_ = fetchingSignature_ ? kMaxSignatureBytes : kMaxTextBytes;
  reply_ = StartUpdateRequest(network_, url, settings_);
  connect(reply_, &QNetworkReply::metaDataChanged, this, &UpdateChecker::onMetaDataChanged);
  connect(reply_, &QNetworkReply::readyRead, this, &UpdateChecker::onReadyRead);
  connect(reply_, &QNetworkReply::finished, this, &UpdateChecker::onReplyFinished);
}

void UpdateChecker::onMetaDataChanged() {
  const std::optional<qint64> length = AnnouncedLength(reply_);
  // A missing length passes here and is refused at the finish; an announced 2,000,000 bytes for
  // the text is cut off before any body is read.
  if (!length || *length <= bound_) return;
  QNetworkReply *reply = reply_;
  // Disconnecting before abort keeps the finished signal that abort raises from reaching
  // onReplyFinished.
  reply->disconnect(this);
  reply->abort();
  reply->deleteLater();
  Finish(Status::NetworkFailed);
}

void UpdateChecker::onReadyRead() {
  // Reading at most bound + 1 - size bytes means one extra byte proves the body too long: with
  // bound 512 and 500 bytes held, up to 13 more are read, and 513 ends the fetch.
  body_ += reply_->read(bound_ + 1 - body_.size());
  if (body_.size() <= bound_) return;
  QNetworkReply *reply = reply_;
  reply->disconnect(this);
  reply->abort();
  reply->deleteLater();
  Finish(Status::NetworkFailed);
}

void UpdateChecker::onReplyFinished() {
  QNetworkReply *reply = reply_;
  reply->deleteLater();
  // Bytes still buffered go through the same size check, which may end the fetch and clear reply_.
  if (reply->bytesAvailable() > 0) onReadyRead();
  if (reply_ != reply) return; // cut off meanwhile
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const std::optional<qint64> length = AnnouncedLength(reply);
  // Only a body whose length was announced and within the bound is taken.
  if (reply->error() != QNetworkReply::NoError || status != 200 || !length || *length > bound_) {
    Finish(Status::NetworkFailed);
    return;
  }
  const QByteArray body = body_;
  // A longer body was already cut off, so a mismatch here means the body arrived short.
  if (body.size() != *length) {
    Finish(Status::Unreadable);
    return;
  }
  // The first completion is the text: a path of /u/update.txt leads to /u/update.txt.sig, with the
  // host and query kept.
  if (!fetchingSignature_) {
    text_ = body;
    fetchingSignature_ = true;
    QUrl signatureUrl = url_;
    signatureUrl.setPath(url_.path() + ".sig");
    Get(signatureUrl);
    return;
  }
  Finish(key_ && key_->Verify(text_, body) ? Status::Ok : Status::Unreadable, body);
}

void UpdateChecker::Finish(Status status, const QByteArray &signature) {
  // reply_ is cleared before the emit, so a Finished handler can call Start again.
  reply_ = nullptr;
  const bool ok = status == Status::Ok;
  const QByteArray text = ok ? text_ : QByteArray();
  text_.clear();
  emit Finished(status, text, ok ? signature : QByteArray());
}

} // namespace orv
