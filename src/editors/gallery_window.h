#pragma once

#include <QDialog>
#include <QImage>
#include <QStringList>
#include <array>
#include <memory>

#include "editors/gallery_folders.h"

class QScrollArea;
class QTimer;

namespace orv {

class Dialogs;
class PictureFile;
class PictureButton;
struct AppState;

// The strip's paint area: it shows what the gallery gives it and reports the mouse.
class GalleryStripView : public QWidget {
  Q_OBJECT
public:
  explicit GalleryStripView(QWidget *parent);
  void SetPicture(const QImage &picture);

signals:
  void MousePressed(Qt::MouseButton button, QPoint pos);
  void DoubleClicked(QPoint pos);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  QImage picture_;
};

// The gallery of ready-made and user pictures for image watermarks. Modal; Ok or a double
// click puts the selected picture's path into AppState::ChosenImageFile, Cancel leaves it.
// Window thread only.
class GalleryWindow : public QDialog {
  Q_OBJECT
public:
  static constexpr QSize kClientSize{656, 188};
  static constexpr int kTimerIntervalMs = 30;

  GalleryWindow(AppState &app, Dialogs &dialogs, QWidget *parent = nullptr);
  ~GalleryWindow() override;

  std::array<PictureButton *, kGalleryCategoryCount> categoryButtons{};
  QScrollArea *stripScrollArea = nullptr;
  GalleryStripView *stripView = nullptr;
  PictureButton *okButton = nullptr;
  PictureButton *cancelButton = nullptr;
  PictureButton *loadWatermarkButton = nullptr;
  PictureButton *deleteButton = nullptr;
  QTimer *thumbnailTimer = nullptr; // makes the thumbnails one after another
  QTimer *animationTimer = nullptr; // shows the next frame of the selected animation

  GalleryCategory Category() const { return category_; }
  const QString &GalleryFolder() const { return galleryFolder_; }
  const QStringList &GalleryItems() const { return galleryItems_; }
  int GallerySelection() const { return gallerySelection_; }
  const QImage &StripBitmap() const { return stripBitmap_; }
  int GifFrameIndex() const { return gifFrameIndex_; }
  GalleryFolders &PictureFolders() { return folders_; }

  // The strip as painted: the thumbnails with the selection frame over a white paint area.
  QImage PaintedStrip() const;

  void SelectCategory(GalleryCategory category);
  // Selects item index and starts its animation when it has one.
  void SelectItem(int index);
  // Makes the next waiting thumbnail (dropping items the gallery does not show on the way);
  // false when none was waiting.
  bool MakeNextThumbnail();
  void MakePendingThumbnails();

  void onCategoryClicked(int category);
  void onThumbnailTimerTimeout();
  void onAnimationTimerTimeout();
  void onStripMousePressed(Qt::MouseButton button, QPoint pos);
  void onStripDoubleClicked(QPoint pos);
  void onOkClicked();
  void onCancelClicked();
  void onLoadWatermarkClicked();
  void onDeleteClicked();

  void done(int result) override;

protected:
  void showEvent(QShowEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void BuildControls();
  bool HasSelection() const;
  QString SelectedPath() const;
  void StopAnimation();
  void Repaint();
  void ResizeStrip(int width);

  AppState &app_;
  Dialogs &dialogs_;
  GalleryFolders folders_;

  GalleryCategory category_ = GalleryCategory::Protection;
  QString galleryFolder_;
  QStringList galleryItems_;
  int gallerySelection_ = -1;
  QImage stripBitmap_; // Format_RGB32, GalleryStrip::kHeight high
  int nextThumbnail_ = 0;

  std::shared_ptr<const PictureFile> animation_; // the selected picture while it animates
  int gifFrameIndex_ = 0;
};

} // namespace orv
