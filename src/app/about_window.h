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

  QLabel *VersionLabel = nullptr;
  QLabel *MailLink = nullptr;
  QLabel *WebLink = nullptr;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void refreshLinks();

  const SetupIni &ini_;
  Desktop &desktop_;
};

} // namespace orv
