// The small controls of the export settings: output kind, codec, container, image format, jittering
// with its explanation, frame rate, compression quality, the collapsible information box and the
// render size row. Each edits one setting at once through the setter it is given (or the RenderConfig
// it is made on); none keeps document data of its own.
#pragma once

#include "export/ExportFormats.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QCheckBox;
class QToolButton;

namespace pivora {

class AspectRatio;
class RenderConfig;

// A picker whose items carry values of one enumeration; `chosen` runs on the user's choice.
class ValuePicker : public QWidget {
    Q_OBJECT
public:
    ValuePicker(const QString& title, QWidget* parent = nullptr);
    void addItem(const std::string& label, int value, bool enabled = true);
    void setCurrentValue(int value);
    int currentValue() const;
    QStringList labels() const;
    QComboBox* combo() const { return combo_; }
    QLabel* titleLabel() const { return title_; }
    std::function<void(int)> chosen;

private:
    QLabel* title_;
    QComboBox* combo_;
};

ValuePicker* makeRenderModeView(RenderMode mode, std::function<void(RenderMode)> set, QWidget* parent);
// With alpha: "HEVC With Alpha" and "Apple ProRes4444" plus the transparency note; else H264, HEVC, ProRes.
QWidget* makeCodecView(VideoCodecType codec, bool hasAlpha, std::function<void(VideoCodecType)> set, QWidget* parent);
ValuePicker* makeFileTypePicker(const std::shared_ptr<RenderConfig>& config, QWidget* parent);
ValuePicker* makeImageFormatView(ImageSequenceFormat format, bool hasTransparency,
                                 std::function<void(ImageSequenceFormat)> set, QWidget* parent);

class JitterToggleView : public QWidget {
    Q_OBJECT
public:
    JitterToggleView(bool jittering, RenderMode mode, bool info, std::function<void(bool)> set, QWidget* parent = nullptr);
    QCheckBox* toggle() const { return toggle_; }
    QToolButton* infoButton() const { return infoButton_; }
    QLabel* helpText() const { return help_; }

private:
    QCheckBox* toggle_;
    QToolButton* infoButton_;
    QLabel* help_;
};

// "FPS" field (0–2 fraction digits) and the 24/30/60/120 buttons; the button of the current rate
// is drawn selected.
class FrameRateView : public QWidget {
    Q_OBJECT
public:
    FrameRateView(double fps, std::function<void(double)> set, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QPushButton* button(int index) const;
    void showRate(double fps);

private:
    std::function<void(double)> set_;
    QLineEdit* field_;
    std::vector<QPushButton*> buttons_;
};

// A slider in tenths between `minimum` and `maximum` with its two end labels.
class QualitySlider : public QWidget {
    Q_OBJECT
public:
    QualitySlider(double value, double minimum, double maximum, const QString& smallLabel, const QString& highLabel,
                  std::function<void(double)> set, QWidget* parent = nullptr);
    QSlider* slider() const { return slider_; }
    double value() const;

private:
    QSlider* slider_;
    double minimum_;
};
// The compression slider of image sequences and web exports: 0 … 1, "Small" to "High Quality".
QualitySlider* makeCompressionQualitySlider(double compression, std::function<void(double)> set, QWidget* parent);

// A header button with a chevron that collapses and expands a box of text with an optional
// "Learn More" link; `setDismissed` stores the collapsed state.
class RenderInfoView : public QWidget {
    Q_OBJECT
public:
    RenderInfoView(bool dismissed, const QString& label, const QString& text, std::optional<std::string> learnMorePath,
                   std::function<void(bool)> setDismissed, QWidget* parent = nullptr);
    QToolButton* header() const { return header_; }
    QWidget* box() const { return box_; }
    QPushButton* learnMore() const { return learnMore_; }

private:
    QToolButton* header_;
    QWidget* box_;
    QPushButton* learnMore_ = nullptr;
};

// The canvas size button, the resolution picker (absent for forced sizes) and the pixel caption.
class RenderSizePicker : public QWidget {
    Q_OBJECT
public:
    RenderSizePicker(const std::shared_ptr<AspectRatio>& aspect, ResolutionCategory size,
                     std::optional<std::int64_t> fileSize, std::function<void(ResolutionCategory)> set,
                     std::function<void()> openCanvasSizeChooser, QWidget* parent = nullptr);
    QPushButton* canvasSizeButton() const { return canvasButton_; }
    ValuePicker* sizePicker() const { return picker_; }
    QLabel* caption() const { return caption_; }

private:
    QPushButton* canvasButton_;
    ValuePicker* picker_ = nullptr;
    QLabel* caption_;
};

}  // namespace pivora
