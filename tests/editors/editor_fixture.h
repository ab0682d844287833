#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "core/app_state.h"
#include "core/setup_ini.h"
#include "editors/frame_display_view.h"
#include "editors/layer_list_view.h"
#include "editors/text_editor.h"
#include "editors/text_style_dialog.h"
#include "editors/timeline.h"
#include "layers/layer.h"
#include "media/ff_decoder.h"
#include "support/clip_maker.h"
#include "ui/gauge.h"
#include "ui/picture_button.h"
#include "ui/recording_dialogs.h"

namespace orv::test {

// A 3-second 640 x 480 clip at 10 frames a second, made once for all editor tests.
inline const QString &EditorClip() {
  static QTemporaryDir dir;
  static QString path;
  if (path.isEmpty()) {
    ClipOptions opts;
    opts.width = 640;
    opts.height = 480;
    opts.fpsNum = 10;
    opts.durationSec = 3.0;
    opts.audio = false;
    opts.gopSize = 5;
    const QString file = dir.path() + "/clip.avi";
    QString error;
    if (MakeClip(file, opts, &error))
      path = file;
    else
      ADD_FAILURE() << error.toStdString();
  }
  return path;
}

inline constexpr int64_t kClipDurationUs = 3000000;

// Mouse moves with buttons held, as the window system delivers them while dragging.
inline void SendMove(QWidget *widget, QPoint pos, Qt::MouseButtons buttons,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)),
                    Qt::NoButton, buttons, modifiers);
  QApplication::sendEvent(widget, &event);
}

// Drags a slider knob by dx screen pixels, as a press, one move and a release.
inline void DragKnob(PictureButton *knob, int dx) {
  QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
  const QPoint from = knob->mapToGlobal(QPoint(6, 6));
  QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), QPointF(from + QPoint(dx, 0)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(knob, &move);
  QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
}

// The test clip as the only source, selected.
inline void AddEditorClipSource(AppState &app) {
  auto *item = new SourceRecord;
  item->FileName = EditorClip();
  item->Duration = kClipDurationUs;
  app.SourceList << item;
  app.CurrentSource = 0;
}

// The text editor with its style dialog, opened on the test clip, with its own settings file.
class EditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(EditorClip().isEmpty());
    dialogs.SetFailureHandler([](const QString &p) { ADD_FAILURE() << p.toStdString(); });
    AddEditorClipSource(app);
    style = std::make_unique<TextStyleDialog>(editorState, dialogs);
    editor = std::make_unique<TextEditor>(app, editorState, dialogs, decoder, Ini(), *style);
  }
  void TearDown() override {
    editor.reset();
    style.reset();
  }

  SetupIni Ini() const { return SetupIni(Folders{folder.path() + "/", folder.path() + "/"}); }

  void Open() {
    editor->show();
    ASSERT_TRUE(decoder.IsOpen());
  }
  TimelinePanel &Panel() { return *editor->timeline; }
  TTextLayer *Text(int i) { return static_cast<TTextLayer *>(app.LayerList[i]); }
  TTextLayer *AddText() {
    editor->onAddLayerClicked();
    return Text(0);
  }
  // A display point that maps onto frame pixel (x, y).
  QPoint DisplayPoint(double x, double y) const {
    const DisplayMapping m = editor->display->Mapping();
    const QPointF p = m.Target().topLeft() + QPointF(x + 0.5, y + 0.5) * m.Scale();
    return p.toPoint();
  }

  QTemporaryDir folder;
  AppState app;
  EditorState editorState;
  RecordingDialogs dialogs;
  TFFDecoder decoder;
  std::unique_ptr<TextStyleDialog> style;
  std::unique_ptr<TextEditor> editor;
};

} // namespace orv::test
