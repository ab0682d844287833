#pragma once

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QStringList>

#include "editors/timeline.h"
#include "layers/layer.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QToolButton;

namespace orv {

class Dialogs;
class PictureButton;

// 0x00BBGGRR <-> QColor. System-colour indexes (top bit) are shown as black.
QColor ColorFromTColor(TColor color);
TColor TColorFromColor(const QColor &color);

// A colour swatch: a framed rectangle of one colour that reports a left-button release.
class ColorSwatch : public QWidget {
  Q_OBJECT
public:
  ColorSwatch(QColor color, QWidget *parent);
  QColor Color() const { return color_; }
  void SetColor(const QColor &color);

signals:
  void Released();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  QColor color_;
};

// What the style dialog needs of the text editor that opens it: values, never its widgets.
class TextStyleHost {
public:
  virtual ~TextStyleHost() = default;
  // The editor's text split at every line break (a closing break gives an empty last line),
  // so that SetStyleLines puts back exactly the same text.
  virtual QStringList StyleLines() const = 0;
  virtual void SetStyleLines(const QStringList &lines) = 0;
  // Appends to the end of the editor's text, as if typed there.
  virtual void AppendStyleText(const QString &text) = 0;
  // The layer of the entry selected in the editor's layer list; null when none is.
  virtual TLayer *SelectedListLayer() = 0;
  virtual bool StyleAutoSize() const = 0;
  // Sets the auto-size choice as the user would, so the editor reacts to the change.
  virtual void SetStyleAutoSize(bool on) = 0;
  virtual void RenderPreview() = 0;
};

// The text style dialog ("Font"): font, size, colours, alignment, spacing, scale, shadow,
// outline and arc layout of the text layer selected in the text editor. Every change is
// written into the layer at once and the preview redrawn; OK keeps, Cancel puts back what
// the dialog found when it became active. Main thread only.
class TextStyleDialog : public QDialog {
  Q_OBJECT
public:
  TextStyleDialog(EditorState &state, Dialogs &dialogs, QWidget *parent = nullptr);

  void SetHost(TextStyleHost *host) { host_ = host; }

  QToolButton *boldButton = nullptr;
  QToolButton *italicButton = nullptr;
  QToolButton *alignLeftButton = nullptr, *alignCenterButton = nullptr, *alignRightButton = nullptr;
  QToolButton *copyrightButton = nullptr, *registeredButton = nullptr, *trademarkButton = nullptr;
  QComboBox *fontBox = nullptr;
  QComboBox *fontSizeBox = nullptr;
  ColorSwatch *textColorSwatch = nullptr, *shadowColorSwatch = nullptr, *fillColorSwatch = nullptr;
  QSpinBox *charSpacingSpin = nullptr;
  QSpinBox *lineGapSpin = nullptr;
  QSpinBox *scaleWidthSpin = nullptr, *scaleHeightSpin = nullptr;
  QCheckBox *shadowCheck = nullptr;
  QSpinBox *shadowOffsetSpin = nullptr;
  QCheckBox *outlineCheck = nullptr;
  QSpinBox *outlineWidthSpin = nullptr;
  QCheckBox *outlineFillCheck = nullptr; // fills the outlined text
  QCheckBox *arcCheck = nullptr;         // lays the text along an arc
  QSpinBox *arcRadiusXSpin = nullptr, *arcRadiusYSpin = nullptr, *arcEndAngleSpin = nullptr,
           *arcStartAngleSpin = nullptr;
  PictureButton *okButton = nullptr;
  PictureButton *cancelButton = nullptr;

  // The size text as a number, `fallback` when it is not one.
  int FontSizeValue(int fallback) const;
  // The controls from a layer's style fields, with LoadingControls set.
  void LoadFromLayer(const TTextLayer &layer);
  // Every style field from the controls.
  void WriteStyle(TextLayerSettings &settings) const;

  void onActivated();
  void onCancelClicked();
  // Appends a symbol at the end of the editor's text.
  void AddSymbol(const QString &symbol);
  void onSwatchReleased(ColorSwatch *swatch);

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  struct Snapshot {
    QStringList lines;
    bool bold = false, italic = false, left = true, center = false, right = false;
    QString fontName, sizeText;
    int spacing = 0, gap = 0, scaleW = 100, scaleH = 100, shadowOffset = 2;
    bool shadow = false, stroke = false, arc = false, fill = false;
    QColor color, shadowColor, fillColor;
    int strokeWidth = 1;
    int arc1 = 100, arc2 = 100, arc3 = 0, arc4 = 359;
  };

  // The text layer the handlers write into; null while loading or when none is selected.
  TTextLayer *Target() const;
  // Writes through `write` when allowed, then refreshes the preview.
  void Edit(const std::function<void(TextLayerSettings &)> &write, bool refreshAutoSize = false);
  void Refresh(bool refreshAutoSize);
  Snapshot Take() const;
  void Restore(const Snapshot &s);

  EditorState &state_;
  Dialogs &dialogs_;
  TextStyleHost *host_ = nullptr;
  QImage background_;
  Snapshot snapshot_;
};

} // namespace orv
