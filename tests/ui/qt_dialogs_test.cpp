/*
 * Tests QtDialogs against real QMessageBox windows. The calls block in a modal loop, so BoxWatcher
 * polls every 5 ms from inside that loop for the active modal message box. It then reads the box
 * and clicks a button or presses Escape. The checks cover the title, text, button count and
 * returned answer, and that outside text shows as plain text in both the blocking Error and the
 * non-blocking Notice.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ui/dialogs.h"

namespace orv {
namespace {

// Acts on the message box once it is up, from inside its modal loop.
class BoxWatcher {
public:
  // The box only exists once the blocking call has entered its loop, so the watcher polls. The
  // timer stops at the first box found, so act runs once. Each watcher must outlive the call it
  // watches.
  explicit BoxWatcher(std::function<void(QMessageBox *)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        timer_.stop();
        act_(box);
      }
    });
    timer_.start(5);
  }

private:
  std::function<void(QMessageBox *)> act_;
  QTimer timer_;
};

TEST(QtDialogs, MessageBoxShowsTitleTextAndReturnsTheButton) {
  struct Case {
    DialogButtons buttons;
    QMessageBox::StandardButton press; // NoButton: close with Escape
    DialogButton expected;
  } cases[] = {
      {DialogButtons::YesNo, QMessageBox::Yes, DialogButton::Yes},
      {DialogButtons::YesNo, QMessageBox::NoButton, DialogButton::No},
      {DialogButtons::OkCancel, QMessageBox::Ok, DialogButton::Ok},
      {DialogButtons::OkCancel, QMessageBox::NoButton, DialogButton::Cancel},
      {DialogButtons::YesNoCancel, QMessageBox::No, DialogButton::No},
      {DialogButtons::Ok, QMessageBox::NoButton, DialogButton::Ok},
  };
  QtDialogs dialogs;
  for (const Case &c : cases) {
    QString title, text;
    int buttonCount = 0;
    BoxWatcher watcher([&](QMessageBox *box) {
      title = box->windowTitle();
      text = box->text();
      buttonCount = int(box->buttons().size());
      if (c.press == QMessageBox::NoButton)
        QTest::keyClick(box, Qt::Key_Escape);
      else
        box->button(c.press)->click();
    });
    // Escape gives the set's escape answer: No for Yes/No, Cancel for OK/Cancel, Ok for a lone Ok.
    EXPECT_EQ(dialogs.Warning(nullptr, "Stop now?", c.buttons), c.expected) << int(c.buttons);
    EXPECT_EQ(title, "Warning");
    EXPECT_EQ(text, "Stop now?");
    EXPECT_EQ(buttonCount, c.buttons == DialogButtons::Ok            ? 1
                           : c.buttons == DialogButtons::YesNoCancel ? 3
                                                                     : 2);
  }
}

// Boxes quote outside text (a template's strings, a file name with "<"): it shows as written,
// never as markup with links.
TEST(QtDialogs, BoxesShowTheirTextAsPlainText) {
  const QString text = R"(layers[0].text: <a href="file:///etc">click</a> <b>x</b>.mp4)";
  QtDialogs dialogs;
  Qt::TextFormat format = Qt::AutoText;
  QString shown;
  BoxWatcher watcher([&](QMessageBox *box) {
    format = box->textFormat();
    shown = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  dialogs.Error(nullptr, text);
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown, text);

  QWidget parent;
  // Notice returns without waiting. Its box stays up as a child of parent, where findChildren
  // finds it, and it is closed at the end.
  dialogs.Notice(&parent, DialogIcon::Information, "Done", text);
  const QList<QMessageBox *> notices = parent.findChildren<QMessageBox *>();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0]->textFormat(), Qt::PlainText);
  EXPECT_EQ(notices[0]->text(), text);
  notices[0]->close();
}

} // namespace
} // namespace orv
