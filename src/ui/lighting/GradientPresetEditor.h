// The editor of a gradient-preset material: a swatch of the chosen preset (with a chevron badge)
// and its name, and a "Noise" switch. A click on the swatch opens a popup with a "Name" search field
// over a grid of every preset; a click on a cell chooses it and the popup stays open, its white
// border moving to the new choice. An identifier that names no preset shows an empty editor.
// Every change is written through the bindings; their owner commits it. The grid is lazy: a cell's
// picture is drawn when the cell first comes into view (on first show, or scrolled to). Main thread
// only.
#pragma once

#include <QFrame>
#include <QWidget>

#include "model/materials/GradientLayerPreset.h"
#include "model/materials/MaterialContents.h"
#include "util/Binding.h"

#include <QPointer>

#include <string>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace pivora {

// The presets whose display name contains the term, ignoring case, in catalogue order; all for an
// empty term.
std::vector<GradientLayerPreset> filteredGradientPresets(const std::string& term);
// A preset drawn at a size, with rounded corners of 8 points.
QImage gradientPresetSwatch(GradientLayerPreset preset, QSize size);

class GradientPresetPopover : public QFrame {
    Q_OBJECT
public:
    GradientPresetPopover(Binding<std::string> selectedId, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return m_search; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The cells shown, in order.
    const std::vector<QToolButton*>& cells() const { return m_cells; }
    // Whether a cell's picture has been drawn (it is once the cell has been in view).
    bool isCellDrawn(std::size_t index) const { return index < m_drawn.size() && m_drawn[index]; }
    // Rebuilds the grid for the search text and the current choice.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Draws the pictures of the cells in view that have none yet.
    void drawCellsInView();
    void drawCell(std::size_t index);
    void choose(const std::string& id);

    Binding<std::string> m_selectedId;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    std::vector<QToolButton*> m_cells;
    std::vector<GradientLayerPreset> m_presets;  // of the cells, in order
    std::vector<bool> m_drawn;
    std::string m_marked;  // the identifier whose cell carries the white border
};

class GradientPresetEditor : public QWidget {
    Q_OBJECT
public:
    GradientPresetEditor(Binding<MaterialContents::GradientPresetSettings> settings,
                         Binding<MaterialContents::GradientSettings> gradientSettings, QWidget* parent = nullptr);
    ~GradientPresetEditor() override;
    void refresh();

    QToolButton* swatch() const { return m_swatch; }
    QLabel* nameLabel() const { return m_name; }
    QCheckBox* noiseSwitch() const { return m_noise; }
    // The open popup, or null.
    GradientPresetPopover* popover() const { return m_popover; }
    void togglePopover();

private:
    Binding<MaterialContents::GradientPresetSettings> m_settings;
    Binding<MaterialContents::GradientSettings> m_gradientSettings;
    QToolButton* m_swatch = nullptr;
    QLabel* m_name = nullptr;
    QCheckBox* m_noise = nullptr;
    QPointer<GradientPresetPopover> m_popover;
    std::optional<GradientLayerPreset> m_shownPreset;
};

}  // namespace pivora
