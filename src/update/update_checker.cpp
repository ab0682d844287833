#include "update/update_checker.h"

#include <QNetworkReply>
#include <QTimer>

namespace orv {

namespace {

// Both files are small; anything larger is not an update text.
constexpr qint64 kMaxTextBytes = 1 << 20;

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
  reply_ = StartUpdateRequest(network_, url, settings_);
  connect(reply_, &QNetworkReply::finished, this, &UpdateChecker::onReplyFinished);
}

void UpdateChecker::onReplyFinished() {
  QNetworkReply *reply = reply_;
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const std::optional<qint64> length = AnnouncedLength(reply);
  if (reply->error() != QNetworkReply::NoError || status != 200 || !length ||
      *length > kMaxTextBytes) {
    Finish(Status::NetworkFailed);
    return;
  }
  const QByteArray body = reply->readAll();
  if (body.size() != *length) {
    Finish(Status::Unreadable);
    return;
  }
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
  reply_ = nullptr;
  const bool ok = status == Status::Ok;
  const QByteArray text = ok ? text_ : QByteArray();
  text_.clear();
  emit Finished(status, text, ok ? signature : QByteArray());
}

} // namespace orv
