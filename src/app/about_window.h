#pragma once

#include <QDialog>

class QLabel;

namespace orv {

class Desktop;
class SetupIni;

// The About window: version, support address and web site, both as links.
class AboutWindow : public QDialog {
  Q_OBJECT
public:
  AboutWindow(const SetupIni &ini, Desktop &desktop, QWidget *parent = nullptr);

  QLabel *versionLabel = nullptr;
  QLabel *mailLinkLabel = nullptr;
  QLabel *webLinkLabel = nullptr;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void onLinkActivated(const QString &url);
  void RefreshLinks();

  const SetupIni &ini_;
  Desktop &desktop_;
};

} // namespace orv
