#pragma once

#include <QImage>
#include <functional>
#include <optional>

#include "core/setup_ini.h"
#include "editors/layer_editor.h"

class QCheckBox;
class QComboBox;

namespace orv {

// The chosen picture's thumbnail: fitted into the box over white; a double click asks for
// another picture.
class ThumbnailView : public QWidget {
  Q_OBJECT
public:
  explicit ThumbnailView(QWidget *parent) : QWidget(parent) {}
  void SetPicture(const QImage &picture);
  const QImage &Picture() const { return picture_; }
  // Where the picture lands in a box of that size (empty when there is none).
  static QRect Placement(QSize picture, QSize box);

signals:
  void DoubleClicked();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  QImage picture_;
};

// The image watermark editor ("Image Watermark"): creates image layers from the picture chosen
// in the gallery, places, scales, turns and blends them on the preview frame, and keys their
// position, size, opacity and rotation on the shared timeline. Works on LayerList in place.
// Main thread only.
class ImageEditor : public KindEditor<TImageLayer> {
  Q_OBJECT
public:
  static constexpr int kSizeKnobMin = 669;

  ImageEditor(AppState &app, EditorState &state, Dialogs &dialogs, TFFDecoder &decoder,
              SetupIni ini, QWidget *parent = nullptr);

  ThumbnailView *thumbnail = nullptr;
  PictureButton *galleryButton = nullptr;
  QCheckBox *keepLoopCheck = nullptr;
  PictureButton *widthKnob = nullptr, *heightKnob = nullptr;
  QLabel *widthLabel = nullptr, *heightLabel = nullptr;
  PictureButton *sizeLockButton = nullptr; // width and height move together while it is down
  QComboBox *blendModeBox = nullptr;
  QCheckBox *autoSizeCheck = nullptr;

  // Shows the gallery modally; it leaves its choice in AppState::ChosenImageFile. Set by the
  // program (and by tests).
  std::function<void(QWidget *parent)> ShowGallery;

  // The picture new layers get, and whether it has several frames.
  const QImage &ThumbPicture() const { return thumbPicture_; }
  const QImage &ThumbMask() const { return thumbMask_; }
  bool ChosenImageAnimated() const { return chosenAnimated_; }
  bool SizeLocked() const { return sizeLocked_; }
  // The built-in picture of new layers when no file can be used, and its mask.
  static const QImage &DefaultPicture();
  static const QImage &DefaultMask();

  // Reads file into the thumbnail and remembers it in the settings file; a file that cannot
  // be read changes nothing and says nothing.
  void LoadChosenImage(const QString &file);

  void onAddLayerClicked() override;
  void onChooseClicked();
  void onSizeLockClicked();
  void onAutoSizeClicked();
  void onBlendModeChanged(int item);
  void onKeepLoopClicked();

  // The current layer when it is an image layer.
  TImageLayer *CurrentImageLayer() const { return CurrentKindLayer(); }

protected:
  void LoadLayerControls(TLayer &layer) override;
  void ResetKindControls() override;
  std::optional<QPointF> PresetPosition(TLayer &layer, int column, int row, double w,
                                        double h) override;
  void ShowAnimated(const ImageLayerSettings &values) override;
  int KnobLowest(PictureButton *knob) const override;
  void KnobDragged(PictureButton *knob, int delta) override;
  void OwnKnobMoved(TImageLayer &layer, PictureButton *knob, int left) override;
  void KnobSettled(PictureButton *knob) override;

private:
  void BuildControls();
  void SetSizeControls(int scaleW, int scaleH);
  void SetThumbnail(const QImage &picture, const QImage &mask);
  // Turns auto size off and on again, so that the relative width is measured at the new size.
  void MeasureAutoSizeAgain();

  SetupIni ini_;
  QImage thumbPicture_, thumbMask_;
  bool chosenAnimated_ = false;
  bool sizeLocked_ = true;
};

} // namespace orv
