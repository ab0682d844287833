/*
 * Builds the video information dialog. A fixed-size background with the group panels and every
 * caption is painted once. Twelve read-only line edits sit beside the captions, with an OK button
 * below. Each time the window is activated it reads the selected source through the shared decoder
 * and fills the fields; when there is no valid selection or the read fails, it clears them and
 * rejects instead. Every way of closing passes through done, which closes the decoder's file.
 * kFields, the constructor's edit array, Fields() and the values in onActivated all share one
 * index order.
 */
#include "app/info_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>

#include "media/ff_decoder.h"
#include "media/ff_info.h"
#include "ui/artwork.h"
#include "ui/picture_button.h"

namespace orv {

namespace {

// The window cannot be resized, so these pixel places hold for its whole life.
const QSize kWindowSize(444, 510);
constexpr int kFieldLeftPx = 92;
const QSize kFieldSize(333, 18);
const QRect kOkPlace(351, 481, 80, 24);

struct FieldPlace {
  int y;
  const char *caption;
};
// Rows by index: 0–4 general, 5–7 video, 8–11 audio. Index i gives the y and caption of the i-th
// edit, so adding a field means changing this table, the edits array, Fields() and the values list
// together.
const FieldPlace kFields[12] = {
    {32, "File Name:"}, {62, "Duration:"},  {92, "Bit Rate:"},     {122, "File Size:"},
    {153, "Date:"},     {216, "Codec:"},    {245, "Resolution:"},  {274, "Frame Rate:"},
    {334, "Codec:"},    {364, "Bit Rate:"}, {394, "Sample Rate:"}, {424, "Channels:"},
};

struct Group {
  const char *title;
  int firstField, lastField;
};
// First and last field indexes are inclusive.
const Group kGroups[] = {{"General", 0, 4}, {"Video", 5, 7}, {"Audio", 8, 11}};

QImage InfoBackground() {
  const Artwork::Colors &c = Artwork::Theme();
  QImage picture = Artwork::Background(kWindowSize).convertToFormat(QImage::Format_RGB32);
  QPainter p(&picture);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont title = QApplication::font();
  title.setBold(true);
  for (const Group &g : kGroups) {
    // A panel spans from 10 px above its first field to 10 px below its last. For Video: top
    // 216−10 = 206, bottom 274+18+10 = 302, and the title sits at 206−22 = 184.
    const int top = kFields[g.firstField].y - 10;
    const int bottom = kFields[g.lastField].y + kFieldSize.height() + 10;
    p.drawImage(8, top, Artwork::Panel(QSize(kWindowSize.width() - 16, bottom - top)));
    p.setFont(title);
    p.setPen(c.accent.lighter(120));
    p.drawText(QRect(14, top - 22, 200, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromLatin1(g.title));
  }
  // Small enough for the longest caption to fit between the panel's edge and its field.
  QFont caption = QApplication::font();
  caption.setPixelSize(11);
  p.setFont(caption);
  p.setPen(c.textDim);
  // Captions are right-aligned in a box from x 10 to 10+78 = 88, which leaves a 4 px gap before
  // the field at 92.
  for (const FieldPlace &f : kFields)
    p.drawText(QRect(10, f.y, kFieldLeftPx - 14, kFieldSize.height()),
               Qt::AlignRight | Qt::AlignVCenter, QString::fromLatin1(f.caption));
  return picture;
}

} // namespace

InfoWindow::InfoWindow(AppState &state, TFFDecoder &decoder, QWidget *parent)
    : QDialog(parent), state_(state), decoder_(decoder), background_(InfoBackground()) {
  setWindowTitle(QStringLiteral("Video Info"));
  setFixedSize(kWindowSize);
  setModal(true);

  // Pointers to the members, so the loop can create and assign the edits in kFields order.
  QLineEdit **edits[12] = {&fileNameEdit,   &durationEdit,     &bitRateEdit,    &fileSizeEdit,
                           &dateEdit,       &videoCodecEdit,   &resolutionEdit, &frameRateEdit,
                           &audioCodecEdit, &audioBitRateEdit, &sampleRateEdit, &channelsEdit};
  for (int i = 0; i < 12; ++i) {
    auto *edit = new QLineEdit(this);
    edit->setReadOnly(true);
    edit->setGeometry(QRect(QPoint(kFieldLeftPx, kFields[i].y), kFieldSize));
    edit->setTextMargins(2, 0, 2, 0);
    edit->setStyleSheet(QStringLiteral("QLineEdit { padding: 0px 2px; }"));
    *edits[i] = edit;
  }

  okButton = new PictureButton(this);
  okButton->SetPicture(Artwork::ButtonStrip(ArtworkButton::Ok, kOkPlace.size(), "OK"));
  okButton->move(kOkPlace.topLeft());
  connect(okButton, &PictureButton::Clicked, this, &QDialog::accept);
}

QList<QLineEdit *> InfoWindow::Fields() const {
  return {fileNameEdit,   durationEdit,     bitRateEdit,    fileSizeEdit,
          dateEdit,       videoCodecEdit,   resolutionEdit, frameRateEdit,
          audioCodecEdit, audioBitRateEdit, sampleRateEdit, channelsEdit};
}

bool InfoWindow::event(QEvent *event) {
  // Qt's own handling runs first; the probe follows on each activation, and the base result is
  // returned unchanged.
  const bool handled = QDialog::event(event);
  if (event->type() == QEvent::WindowActivate) onActivated();
  return handled;
}

void InfoWindow::onActivated() {
  VideoInfoFacts facts;
  const int current = state_.CurrentSource;
  // The short-circuit reads the file only when CurrentSource indexes a real record.
  const bool found = current >= 0 && current < state_.SourceList.size() &&
                     ReadVideoInfo(decoder_, state_.SourceList[current]->FileName, facts);
  if (!found) {
    // Values from an earlier source must not linger. reject() ends in done(), which closes the
    // file again.
    decoder_.CloseFile();
    for (QLineEdit *edit : Fields()) edit->clear();
    reject();
    return;
  }
  const QString values[12] = {facts.FileName,     facts.Duration,   facts.BitRate,
                              facts.FileSize,     facts.Date,       facts.VideoCodec,
                              facts.Resolution,   facts.FrameRate,  facts.AudioCodec,
                              facts.AudioBitRate, facts.SampleRate, facts.Channels};
  const QList<QLineEdit *> fields = Fields();
  for (int i = 0; i < 12; ++i) {
    fields[i]->setText(values[i]);
    // Long values are shown from their start, not their end.
    fields[i]->setCursorPosition(0);
  }
}

void InfoWindow::done(int result) {
  // accept and reject both end here, so every close releases the file the probe may have opened.
  decoder_.CloseFile();
  QDialog::done(result);
}

void InfoWindow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawImage(0, 0, background_);
}

} // namespace orv
