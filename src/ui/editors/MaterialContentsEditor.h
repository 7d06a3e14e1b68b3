// The editor of one `MaterialContents` value (what fills the scene background or the environment):
// a content-type pop-up above the settings of the current type. The settings alone
// (`showsTypePicker` false) are what the environment panel embeds under its own type picker.
// Settings by type: a colour well (colour), start and end colour wells with the points pad, "3D
// Gradient" and "Noise" (linear, radial; linear adds the down and right buttons and the colour easing
// behind "…"), the gradient preset swatch and its grid, an image well (image, desktop image) and the video's file. The editor keeps no
// state: every control writes a whole changed value through its binding, whose owner decides what
// the change means for the document (one undo step for the background). Main thread only.
#pragma once

#include <QFrame>
#include <QImage>

#include <functional>
#include <string>
#include <vector>

#include "model/materials/MaterialContents.h"
#include "ui/format/SidebarControls.h"
#include "util/ColorPickerPresets.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pivora {

class EnvironmentPresetEditor;
class GradientPresetEditor;
class SkyEditor;

// A well that shows a picture and takes a new one by drop, paste or "Choose…".
class ImageWell : public QFrame {
    Q_OBJECT
public:
    explicit ImageWell(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    // Takes a picture as the user would (drop, paste or choose).
    void acceptImage(const QImage& image);
    QPushButton* chooseButton() const { return m_choose; }

signals:
    void imageChosen(const QImage& image);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_preview = nullptr;
    QPushButton* m_choose = nullptr;
};

// Two points in the unit square (a radial gradient's centre and edge) over a preview of the
// gradient; pressing picks the nearer point and dragging moves it.
class UnitPointEditor : public QWidget {
    Q_OBJECT
public:
    explicit UnitPointEditor(QWidget* parent = nullptr);
    void setPoints(Point start, Point end, const Color& startColor, const Color& endColor);
    Point startPoint() const { return m_start; }
    Point endPoint() const { return m_end; }

signals:
    void pointsChanged(Point start, Point end);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPointF toView(Point p) const;
    Point toUnit(QPointF p) const;
    Point m_start{0.5, 0.5};
    Point m_end{0, 1};
    QColor m_startColor, m_endColor;
    bool m_draggingEnd = false;
};

class MaterialContentsEditor : public QWidget {
    Q_OBJECT
public:
    MaterialContentsEditor(Binding<MaterialContents> contents, ColorPickerPresets presets,
                           std::vector<MaterialContents::ContentType> showTypes, std::string logName,
                           bool showsTypePicker = true, QWidget* parent = nullptr);
    // Shows the bound value again (rebuilding the settings when the type changed).
    void refresh();
    SidebarPopupButton* typePicker() const { return m_types; }
    ColorWell* colorWell(int index = 0) const;
    ImageWell* imageWell() const { return m_imageWell; }
    // The settings of an environment preset or a sky; null for other types.
    EnvironmentPresetEditor* environmentEditor() const { return m_environment; }
    SkyEditor* skyEditor() const { return m_sky; }
    // The settings of a gradient preset; null for other types.
    GradientPresetEditor* gradientPresetEditor() const { return m_gradientPresets; }
    // The content type chosen as the user would.
    void chooseType(MaterialContents::ContentType type);

private:
    void rebuildSettings(MaterialContents::ContentType type);
    void edit(const std::function<void(MaterialContents&)>& change);

    Binding<MaterialContents> m_contents;
    ColorPickerPresets m_presets;
    std::string m_logName;
    SidebarPopupButton* m_types = nullptr;
    QWidget* m_settings = nullptr;
    QVBoxLayout* m_settingsLayout = nullptr;
    std::optional<MaterialContents::ContentType> m_shownType;
    std::vector<ColorWell*> m_wells;
    ImageWell* m_imageWell = nullptr;
    GradientPresetEditor* m_gradientPresets = nullptr;
    QLabel* m_detail = nullptr;
    EnvironmentPresetEditor* m_environment = nullptr;
    SkyEditor* m_sky = nullptr;
    UnitPointEditor* m_points = nullptr;
    std::vector<QCheckBox*> m_switches;
};

}  // namespace pivora
