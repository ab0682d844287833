#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include "update/update_network.h"
#include "update/update_signature.h"

class QNetworkReply;

namespace orv {

// Fetches the update text and its detached signature (URL + ".sig") without blocking the
// window thread, and hands over the text only when the signature holds. Main thread.
class UpdateChecker : public QObject {
  Q_OBJECT
public:
  enum class Status {
    Ok,
    NetworkFailed, // refused URL, no connection, HTTP error, no announced length, stall, no
                   // signature file
    Unreadable,    // the text arrived short or its signature does not hold
  };
  Q_ENUM(Status)

  UpdateChecker(UpdateNetworkSettings settings, std::optional<UpdateKey> key,
                QObject *parent = nullptr);

  // One check at a time; a second call while one runs is ignored (false).
  bool Start(const QUrl &url);
  bool Running() const { return !reply_.isNull(); }

signals:
  // The signature is the one that verified the text, for the updater to check again.
  void Finished(orv::UpdateChecker::Status status, const QByteArray &text,
                const QByteArray &signature);

private:
  void Get(const QUrl &url);
  void onMetaDataChanged();
  void onReadyRead();
  void onReplyFinished();
  void Finish(Status status, const QByteArray &signature = {});

  QNetworkAccessManager network_;
  UpdateNetworkSettings settings_;
  std::optional<UpdateKey> key_;
  QPointer<QNetworkReply> reply_;
  QUrl url_;
  bool fetchingSignature_ = false;
  QByteArray text_;
  QByteArray body_; // of the current reply, never more than its bound + 1
  qint64 bound_ = 0;
};

} // namespace orv
