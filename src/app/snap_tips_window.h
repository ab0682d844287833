#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orv {

class SetupIni;

// Told after a snapshot was saved, while "SnapTips" is on: where to find the picture, and a
// check box that turns the telling off for good.
class SnapTipsWindow : public QDialog {
  Q_OBJECT
public:
  static constexpr int kWidth = 278, kHeight = 128;

  explicit SnapTipsWindow(const SetupIni &ini, QWidget *parent = nullptr);

  QLabel *successLabel = nullptr;
  QLabel *hintLabel = nullptr;
  QLabel *folderHintLabel = nullptr;
  QCheckBox *tipsCheckBox = nullptr;
  QPushButton *okButton = nullptr;

private:
  void onTipsCheckBoxClicked(bool checked);

  const SetupIni &ini_;
};

} // namespace orv
