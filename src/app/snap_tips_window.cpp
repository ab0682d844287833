/*
 * Shows a modal, stay-on-top notice after a snapshot, with a check box for whether it appears
 * again. Each user click on the box writes the "SnapTips" key at once. Ok only closes, so the
 * check box alone decides what is kept.
 */
#include "app/snap_tips_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/setup_ini.h"

namespace orv {

SnapTipsWindow::SnapTipsWindow(const SetupIni &ini, QWidget *parent) : QDialog(parent), ini_(ini) {
  setWindowTitle(QStringLiteral("Tips"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  setModal(true);

  successLabel = new QLabel(QStringLiteral("Successful!"), this);
  QFont bold = successLabel->font();
  bold.setBold(true);
  successLabel->setFont(bold);
  hintLabel =
      new QLabel(QStringLiteral("Please click the inverted triangle icon and choos "), this);
  folderHintLabel =
      new QLabel(QStringLiteral("\"Open output folder\" to find your saved picture."), this);
  for (QLabel *label : {successLabel, hintLabel, folderHintLabel})
    label->setTextFormat(Qt::PlainText);
  tipsCheckBox = new QCheckBox(QStringLiteral("Show this message everytime."), this);
  // Starts checked, because the window is shown only while "SnapTips" is on.
  tipsCheckBox->setChecked(true);
  okButton = new QPushButton(QStringLiteral("Ok"), this);
  okButton->setDefault(true);
  // clicked, unlike toggled, is not emitted by setChecked, so the line above writes nothing. Only
  // the user's clicks are saved.
  connect(tipsCheckBox, &QCheckBox::clicked, this, &SnapTipsWindow::onTipsCheckBoxClicked);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

  auto *layout = new QVBoxLayout(this);
  layout->setSpacing(2);
  layout->addWidget(successLabel);
  layout->addWidget(hintLabel);
  layout->addWidget(folderHintLabel);
  layout->addStretch();
  auto *row = new QHBoxLayout;
  row->addWidget(tipsCheckBox);
  row->addStretch();
  row->addWidget(okButton);
  layout->addLayout(row);
  // The described size is the least; a font that needs more room gets it.
  setMinimumSize(minimumSizeHint().expandedTo(QSize(kWidth, kHeight)));
  // expandedTo takes the larger of each side. A hint of 300 x 100 gives a 300 x 128 window, and
  // 200 x 100 gives 278 x 128.
  resize(minimumSize());
}

void SnapTipsWindow::onTipsCheckBoxClicked(bool checked) {
  ini_.WriteBool(QStringLiteral("SnapTips"), checked);
}

} // namespace orv
