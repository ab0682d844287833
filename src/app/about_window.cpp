/*
 * Builds a fixed-size About dialog with the program icon, title, version and two link labels, one
 * for the support mail and one for the web site, both read from the settings. The links are
 * rebuilt from the settings when the dialog is made and again each time it is shown, so changed
 * settings appear without rebuilding the dialog. A click on either link is passed to the desktop
 * service, which opens its URL.
 */
#include "app/about_window.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/setup_ini.h"
#include "core/version.h"
#include "platform/desktop.h"
#include "ui/artwork.h"

namespace orv {

AboutWindow::AboutWindow(const SetupIni &ini, Desktop &desktop, QWidget *parent)
    : QDialog(parent), ini_(ini), desktop_(desktop) {
  setWindowTitle(QStringLiteral("About"));
  setFixedSize(380, 250);

  auto *icon = new QLabel(this);
  icon->setPixmap(QPixmap::fromImage(Artwork::AppIconImage(64)));
  icon->setAlignment(Qt::AlignCenter);

  auto *name = new QLabel(QString("<b style='font-size:20px'>%1</b>").arg(kAppTitle), this);
  name->setAlignment(Qt::AlignCenter);
  versionLabel = new QLabel(QString("Version %1").arg(kVersion), this);
  versionLabel->setAlignment(Qt::AlignCenter);

  mailLinkLabel = new QLabel(this);
  webLinkLabel = new QLabel(this);
  for (QLabel *link : {mailLinkLabel, webLinkLabel}) {
    link->setAlignment(Qt::AlignCenter);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, this, &AboutWindow::onLinkActivated);
  }

  auto *ok = new QPushButton(QStringLiteral("OK"), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(icon);
  layout->addWidget(name);
  layout->addWidget(versionLabel);
  layout->addSpacing(8);
  layout->addWidget(mailLinkLabel);
  layout->addWidget(webLinkLabel);
  layout->addStretch();
  layout->addWidget(ok, 0, Qt::AlignCenter);
  RefreshLinks();
}

void AboutWindow::showEvent(QShowEvent *event) {
  RefreshLinks(); // the addresses are settings and may have changed
  QDialog::showEvent(event);
}

void AboutWindow::onLinkActivated(const QString &url) {
  desktop_.OpenUrl(QUrl(url));
}

void AboutWindow::RefreshLinks() {
  const QString mail = ini_.SupportMail();
  const QString web = ini_.HomePage();
  // The address is percent-encoded for the href with '@' kept as is, while the visible text is
  // HTML-escaped so that characters such as '<' in the setting cannot add markup to the label.
  mailLinkLabel->setText(
      QString("Support: <a href=\"mailto:%1\">%2</a>")
          .arg(QString(QUrl::toPercentEncoding(mail, "@")), mail.toHtmlEscaped()));
  // The web address goes into the href fully encoded by QUrl and is shown HTML-escaped; an empty
  // setting gives an empty href and empty text.
  webLinkLabel->setText(QString("Web site: <a href=\"%1\">%2</a>")
                            .arg(QUrl(web).toString(QUrl::FullyEncoded), web.toHtmlEscaped()));
}

} // namespace orv
