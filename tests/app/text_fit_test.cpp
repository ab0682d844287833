/*
 * Shows every window of the program in turn and reports, as one failure each, any visible control
 * whose text is wider than the room it gets, measured in that control's own font. Misfits walks a
 * window's children and hands labels, buttons, combo boxes and picture buttons to their own
 * checkers. Each checker appends a Misfit holding the needed and available widths. Further tests
 * check that two path fields scroll a long path to its start and show it whole in the tooltip, and
 * that the checkers flag a narrow control while passing a wide one.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "app/about_window.h"
#include "app/app_windows.h"
#include "app/info_window.h"
#include "app/main_window.h"
#include "app/options_window.h"
#include "app/snap_tips_window.h"
#include "app/splash_window.h"
#include "batch/output_window.h"
#include "editors/image_editor.h"
#include "editors/text_editor.h"
#include "editors/text_style_dialog.h"
#include "ui/artwork.h"
#include "ui/picture_button.h"
#include "ui/recording_dialogs.h"
#include "update/update_window.h"

namespace orv {
namespace {

// Every text a window shows must fit the control that shows it, measured in the control's own
// font. Also run under QT_SCALE_FACTOR=1.5 (a second ctest entry), where rounding differs.
struct Misfit {
  // The Describe() text of the control, used in the failure message.
  QString control;
  QString text;
  // need is the text's width in pixels and room the width the control offers; a misfit always has
  // need greater than room.
  int need = 0;
  int room = 0;
};

// Text that Qt takes for rich text is laid out as HTML in a QTextDocument with the widget's font
// and no margin, and its ideal width is rounded up. Plain text is measured with TextShowMnemonic,
// so an '&' marking a shortcut is not counted as a drawn character.
int TextWidth(const QWidget *widget, const QString &text) {
  if (Qt::mightBeRichText(text)) {
    QTextDocument document;
    document.setDefaultFont(widget->font());
    document.setDocumentMargin(0);
    document.setHtml(text);
    return qCeil(document.idealWidth());
  }
  return widget->fontMetrics().size(Qt::TextShowMnemonic, text).width();
}

// Gives the class, the object name or "(unnamed)", the position and the size, enough to find the
// control from a failure line.
QString Describe(const QWidget *widget) {
  QString name = widget->objectName();
  if (name.isEmpty()) name = QStringLiteral("(unnamed)");
  return QStringLiteral("%1 %2 at %3,%4 size %5x%6")
      .arg(QString::fromLatin1(widget->metaObject()->className()), name)
      .arg(widget->x())
      .arg(widget->y())
      .arg(widget->width())
      .arg(widget->height());
}

void CheckLabel(const QLabel *label, QList<Misfit> &misfits) {
  // Empty, word-wrapping and pixmap labels are skipped, since wrapped text reflows and a pixmap
  // label draws no text.
  if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull()) return;
  // Room is the contents width less the margin on both sides and any positive indent: 100 wide
  // with margin 2 and indent 5 leaves 91.
  int room = label->contentsRect().width() - 2 * label->margin();
  if (label->indent() > 0) room -= label->indent();
  const int need = TextWidth(label, label->text());
  if (need > room) misfits << Misfit{Describe(label), label->text(), need, room};
}

void CheckButton(const QAbstractButton *button, QList<Misfit> &misfits) {
  if (button->text().isEmpty()) return;
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  // Push-button contents apply unless a cast shows a check box or a radio button.
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox *>(button)) contents = QStyle::SE_CheckBoxContents;
  if (qobject_cast<const QRadioButton *>(button)) contents = QStyle::SE_RadioButtonContents;
  int room = button->contentsRect().width();
  // Push buttons, check boxes and radio buttons take their room from the style's contents
  // sub-element; any other button kind keeps contentsRect.
  if (qobject_cast<const QPushButton *>(button) || contents != QStyle::SE_PushButtonContents)
    room = button->style()->subElementRect(contents, &option, button).width();
  int need = TextWidth(button, button->text());
  // An icon adds its width plus 4 pixels to what the text needs.
  if (!button->icon().isNull()) need += button->iconSize().width() + 4;
  if (need > room) misfits << Misfit{Describe(button), button->text(), need, room};
}

void CheckComboBox(const QComboBox *box, QList<Misfit> &misfits) {
  QStyleOptionComboBox option;
  option.initFrom(box);
  option.editable = box->isEditable();
  option.frame = box->hasFrame();
  // The edit field's width for the box's frame and editable state. Every item is measured against
  // it, not only the current one, since any of them can be chosen.
  const int room =
      box->style()
          ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
          .width();
  for (int i = 0; i < box->count(); ++i) {
    int need = box->fontMetrics().horizontalAdvance(box->itemText(i));
    if (!box->itemIcon(i).isNull()) need += box->iconSize().width() + 4;
    if (need > room) misfits << Misfit{Describe(box), box->itemText(i), need, room};
  }
}

// Image buttons show a caption drawn over the picture (MYText) or one drawn into it.
void CheckZemButton(const PictureButton *button, QList<Misfit> &misfits) {
  const QRect caption = button->CaptionRect();
  // A non-empty overlay caption fails when its rect starts left of 0 or ends at or past the
  // button's width.
  if (!caption.isEmpty() && (caption.left() < 0 || caption.right() >= button->width()))
    misfits << Misfit{Describe(button), button->MYText(), caption.width(), button->width() - 40};
  // The caption drawn into the picture and the width it needs are read back from the picture's
  // text keys. A missing width key gives 0 through toInt, so it never fails.
  const QString drawn = button->Picture().text(QString::fromLatin1(Artwork::CaptionKey));
  const int need = button->Picture().text(QString::fromLatin1(Artwork::CaptionWidthKey)).toInt();
  if (!drawn.isEmpty() && need > button->width())
    misfits << Misfit{Describe(button), drawn, need, button->width()};
}

// Only what the window shows counts: a control hidden in this state has no laid-out size.
QList<Misfit> Misfits(QWidget *window) {
  QList<Misfit> misfits;
  for (QWidget *widget : window->findChildren<QWidget *>()) {
    // Controls hidden in this state are skipped, and so are children that are windows of their
    // own.
    if (!widget->isVisibleTo(window) || widget->window() != window) continue;
    if (auto *label = qobject_cast<QLabel *>(widget)) CheckLabel(label, misfits);
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) CheckButton(button, misfits);
    if (auto *box = qobject_cast<QComboBox *>(widget)) CheckComboBox(box, misfits);
    if (auto *zem = qobject_cast<PictureButton *>(widget)) CheckZemButton(zem, misfits);
  }
  return misfits;
}

TEST(TextFitTest, EveryTextOfEveryWindowFitsItsControl) {
  QTemporaryDir documents;
  ASSERT_TRUE(documents.isValid());
  qputenv("ORVANEL_DOCUMENTS_DIR", documents.path().toUtf8());
  AppState state;
  RecordingDialogs dialogs;
  Desktop desktop;
  FakePower power;
  {
    AppWindows windows(state, dialogs, desktop, power);
    ASSERT_TRUE(windows.mainWindow->LibrariesLoaded());
    // Made for each download; shown here over two files, never started.
    UpdateWindow update(UpdateWindowSetup{{{QUrl("https://example.invalid/a.bin"), "a"},
                                           {QUrl("https://example.invalid/b.bin"), "b"}},
                                          {},
                                          windows.mainWindow->Ini(),
                                          std::nullopt,
                                          {},
                                          {},
                                          {},
                                          {},
                                          {}},
                        dialogs, windows.mainWindow);
    // The update window built above is checked along with the windows AppWindows holds.
    QWidget *const all[] = {windows.mainWindow,
                            windows.textEditor,
                            windows.textStyleDialog,
                            windows.imageEditor,
                            windows.gallery,
                            windows.shapeEditor,
                            windows.outputWindow,
                            windows.infoWindow,
                            windows.effectWindow,
                            windows.optionsWindow,
                            windows.aboutWindow,
                            windows.splashWindow,
                            &update,
                            windows.snapshotTipsWindow};
    int checkedControls = 0;
    for (QWidget *window : all) {
      ASSERT_NE(window, nullptr);
      // Each window is shown and events are processed so its layouts give controls real sizes
      // before measuring. The window is then hidden so the next one is checked alone.
      window->show();
      QCoreApplication::processEvents();
      // Counts all children, hidden ones too, only to prove the walk reached controls.
      checkedControls += window->findChildren<QWidget *>().size();
      for (const Misfit &m : Misfits(window))
        ADD_FAILURE() << window->windowTitle().toStdString() << ": " << m.control.toStdString()
                      << " shows \"" << m.text.toStdString() << "\", " << m.need << " px wide in "
                      << m.room << " px";
      window->hide();
    }
    EXPECT_GT(checkedControls, 100); // the walk reached the windows' controls
  }
  qunsetenv("ORVANEL_DOCUMENTS_DIR");
}

// A path longer than its field shows its start, and the whole path in the field's tip.
TEST(TextFitTest, PathFieldsShowTheStartOfALongPath) {
  QTemporaryDir documents;
  ASSERT_TRUE(documents.isValid());
  qputenv("ORVANEL_DOCUMENTS_DIR", documents.path().toUtf8());
  AppState state;
  RecordingDialogs dialogs;
  Desktop desktop;
  FakePower power;
  {
    AppWindows windows(state, dialogs, desktop, power);
    ASSERT_TRUE(windows.mainWindow->LibrariesLoaded());
    // The 60 repeated characters make the path wider than either field.
    const QString path = QStringLiteral("/home/someone/Videos/") + QString(60, QChar('x')) +
                         QStringLiteral("/watermarked/");
    for (QLineEdit *field :
         {windows.outputWindow->outputFolderEdit, windows.optionsWindow->soundFileEdit}) {
      // The field's window is shown so the field has its laid-out width.
      field->window()->show();
      field->setText(path);
      // Cursor position 0 means the field is scrolled to show the path's start rather than its
      // end.
      EXPECT_EQ(field->cursorPosition(), 0) << field->objectName().toStdString();
      EXPECT_EQ(field->toolTip(), path);
      field->window()->hide();
    }
  }
  qunsetenv("ORVANEL_DOCUMENTS_DIR");
}

// The checks themselves: a control that is too narrow is found, one with room is not.
TEST(TextFitTest, ChecksFindTooNarrowControls) {
  QWidget window;
  auto *wide = new QLabel(QStringLiteral("Horizontal"), &window);
  auto *narrow = new QLabel(QStringLiteral("Horizontal"), &window);
  auto *check = new QCheckBox(QStringLiteral("Check Now"), &window);
  auto *box = new QComboBox(&window);
  box->addItems({QStringLiteral("Normal"), QStringLiteral("Highest")});
  auto *zem = new PictureButton(&window);
  zem->SetMYText(QStringLiteral("Background"));
  // Two picture buttons carry the same caption drawn into 40- and 140-pixel-wide pictures, and the
  // cases expect its stored needed width to fall between them.
  auto *narrowKey = new PictureButton(&window);
  narrowKey->SetPicture(Artwork::CaptionStrip(QStringLiteral("Check Now"), QSize(40, 28)));
  auto *wideKey = new PictureButton(&window);
  wideKey->SetPicture(Artwork::CaptionStrip(QStringLiteral("Check Now"), QSize(140, 28)));
  window.resize(600, 400);
  window.show();
  // Reference width of the label text; the wide label gets 2 pixels more and the narrow one 3
  // fewer.
  const int textWidth = wide->fontMetrics().horizontalAdvance(wide->text());
  const int zemNeed = zem->CaptionRect().width();
  struct Case {
    QWidget *control;
    int width;
    bool fits;
  } cases[] = {{wide, textWidth + 2, true},
               {narrow, textWidth - 3, false},
               {check, 300, true},
               {check, 50, false},
               {box, 300, true},
               {box, 60, false},
               {zem, zemNeed + 44, true},
               {zem, zemNeed + 30, false},
               {wideKey, 140, true},
               {narrowKey, 40, false}};
  for (const Case &c : cases) {
    // Keeps the control's height, or 30 when it has none yet.
    c.control->setGeometry(0, 0, c.width, c.control->height() > 0 ? c.control->height() : 30);
    // Only the case's own control stays visible, so Misfits reports on it alone.
    for (QWidget *other : window.findChildren<QWidget *>()) other->setVisible(other == c.control);
    const QList<Misfit> misfits = Misfits(&window);
    EXPECT_EQ(misfits.isEmpty(), c.fits)
        << c.control->metaObject()->className() << " at width " << c.width;
  }
}

} // namespace
} // namespace orv
