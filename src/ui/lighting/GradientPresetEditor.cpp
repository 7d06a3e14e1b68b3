#include "ui/lighting/GradientPresetEditor.h"

#include "platform/graphics/GradientLayer.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

namespace pivora {

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

constexpr int kColumns = 4;

}  // namespace

std::vector<GradientLayerPreset> filteredGradientPresets(const std::string& term) {
    if (term.empty()) return allGradientLayerPresets();
    const std::string wanted = lowered(term);
    std::vector<GradientLayerPreset> found;
    for (auto preset : allGradientLayerPresets())
        if (lowered(gradientLayerPresetDisplayName(preset)).find(wanted) != std::string::npos) found.push_back(preset);
    return found;
}

QImage gradientPresetSwatch(GradientLayerPreset preset, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPointF(0, 0), size), 8, 8);
    painter.setClipPath(rounded);
    drawGradientLayer(painter, makeGradientPresetLayer(preset), Rect{0, 0, double(size.width()), double(size.height())});
    return image;
}

// ---- popover ------------------------------------------------------------------------------------

GradientPresetPopover::GradientPresetPopover(Binding<std::string> selectedId, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_selectedId(std::move(selectedId)) {
    setObjectName("gradientPresetPopover");
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(200);
    auto* column = new QVBoxLayout(this);
    m_search = new QLineEdit(this);
    m_search->setObjectName("gradientPresetSearch");
    m_search->setPlaceholderText("Name");
    m_search->setClearButtonEnabled(true);
    column->addWidget(m_search);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMaximumHeight(400);
    m_grid = new QWidget(m_scroll);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setVerticalSpacing(3);
    m_gridLayout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_scroll->setWidget(m_grid);
    column->addWidget(m_scroll);
    connect(m_search, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { drawCellsInView(); });
    m_scroll->viewport()->installEventFilter(this);
    m_grid->installEventFilter(this);
    refresh();
}

void GradientPresetPopover::refresh() {
    // A cell may be the one whose event brought us here: the old cells go once it is over.
    for (auto* cell : m_cells) {
        cell->hide();
        m_gridLayout->removeWidget(cell);
        cell->deleteLater();
    }
    m_cells.clear();
    m_presets = filteredGradientPresets(m_search->text().toStdString());
    m_drawn.assign(m_presets.size(), false);
    m_marked = m_selectedId();
    for (std::size_t index = 0; index < m_presets.size(); ++index) {
        const auto preset = m_presets[index];
        auto* cell = new QToolButton(m_grid);
        const std::string id = gradientLayerPresetName(preset);
        cell->setObjectName(QString::fromStdString(id));
        cell->setToolTip(QString::fromStdString(gradientLayerPresetDisplayName(preset)));
        cell->setAutoRaise(true);
        cell->setFixedSize(30, 20);
        cell->setIconSize(QSize(28, 18));
        cell->setCheckable(true);
        cell->setChecked(id == m_marked);
        connect(cell, &QToolButton::clicked, this, [this, id] { choose(id); });
        m_gridLayout->addWidget(cell, int(index) / kColumns, int(index) % kColumns);
        m_cells.push_back(cell);
    }
    // The new cells are placed on the next layout pass; their pictures follow once they are.
    if (isVisible()) QTimer::singleShot(0, this, [this] { drawCellsInView(); });
}

void GradientPresetPopover::choose(const std::string& id) {
    const std::string before = m_marked;
    m_selectedId.write(id);
    m_marked = m_selectedId();
    // Only the cells whose mark changes are drawn again (a click has toggled its own cell already).
    for (std::size_t index = 0; index < m_cells.size(); ++index) {
        const std::string name = gradientLayerPresetName(m_presets[index]);
        m_cells[index]->setChecked(name == m_marked);
        if ((name == before || name == m_marked) && m_drawn[index]) drawCell(index);
    }
}

void GradientPresetPopover::drawCell(std::size_t index) {
    // The picture inset by a point, with a white inner border on the chosen preset.
    QImage face = gradientPresetSwatch(m_presets[index], QSize(28, 18));
    if (m_cells[index]->isChecked()) {
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 3));
        painter.drawRoundedRect(QRectF(1.5, 1.5, 25, 15), 7, 7);
    }
    m_cells[index]->setIcon(QPixmap::fromImage(face));
    m_drawn[index] = true;
}

void GradientPresetPopover::drawCellsInView() {
    if (!isVisible()) return;
    // Until the scroll area has given the grid its full height the cells overlap: wait for it.
    if (m_grid->height() < m_gridLayout->minimumSize().height()) return;
    // The part of the grid the viewport shows, in the grid's coordinates.
    const QRect shown(m_grid->mapFrom(m_scroll->viewport(), QPoint(0, 0)), m_scroll->viewport()->size());
    for (std::size_t index = 0; index < m_cells.size(); ++index)
        if (!m_drawn[index] && m_cells[index]->geometry().intersects(shown)) drawCell(index);
}

void GradientPresetPopover::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    drawCellsInView();
}

bool GradientPresetPopover::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_scroll->viewport() || watched == m_grid) && event->type() == QEvent::Resize) drawCellsInView();
    return QFrame::eventFilter(watched, event);
}

// ---- editor -------------------------------------------------------------------------------------

GradientPresetEditor::GradientPresetEditor(Binding<MaterialContents::GradientPresetSettings> settings,
                                           Binding<MaterialContents::GradientSettings> gradientSettings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_gradientSettings(std::move(gradientSettings)) {
    setObjectName("gradientPresetEditor");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    m_swatch = new QToolButton(this);
    m_swatch->setObjectName("gradientPresetSwatch");
    m_swatch->setAutoRaise(true);
    m_swatch->setFixedSize(50, 28);
    m_swatch->setIconSize(QSize(50, 28));
    row->addWidget(m_swatch);
    m_name = new QLabel(this);
    m_name->setObjectName("gradientPresetName");
    QPalette faded = m_name->palette();
    QColor text = faded.color(QPalette::WindowText);
    text.setAlphaF(0.8);
    faded.setColor(QPalette::WindowText, text);
    m_name->setPalette(faded);
    row->addWidget(m_name, 1);
    column->addLayout(row);
    m_noise = new QCheckBox("Noise", this);
    m_noise->setObjectName("gradientPresetNoise");
    column->addWidget(m_noise);
    connect(m_swatch, &QToolButton::clicked, this, [this] { togglePopover(); });
    connect(m_noise, &QCheckBox::clicked, this, [this](bool on) {
        auto value = m_gradientSettings();
        value.noise = on;
        m_gradientSettings.write(value);
    });
    refresh();
}

GradientPresetEditor::~GradientPresetEditor() {
    // Popups still waiting to be deleted must not call back into an editor that is going away.
    for (auto* popover : findChildren<GradientPresetPopover*>()) disconnect(popover, nullptr, this, nullptr);
}

void GradientPresetEditor::togglePopover() {
    if (m_popover) {
        m_popover->close();  // deleted on close
        m_popover = nullptr;
        refresh();
        return;
    }
    Binding<std::string> id{[this] { return m_settings().presetId; },
                            [this](const std::string& value) {
                                auto settings = m_settings();
                                settings.presetId = value;
                                m_settings.write(settings);
                                refresh();
                            }};
    m_popover = new GradientPresetPopover(id, this);
    m_popover->setAttribute(Qt::WA_DeleteOnClose);
    // Closed by the platform (a click outside, Escape): the chevron turns back. A widget tells of its
    // end before pointers to it are cleared, so the pointer is cleared here.
    connect(m_popover, &QObject::destroyed, this, [this, popover = m_popover.data()] {
        if (m_popover == popover) m_popover = nullptr;
        refresh();
    });
    m_popover->move(m_swatch->mapToGlobal(QPoint(0, m_swatch->height() + 4)));
    m_popover->show();
    refresh();
}

void GradientPresetEditor::refresh() {
    const auto preset = gradientLayerPresetNamed(m_settings().presetId);
    m_swatch->setVisible(bool(preset));
    m_name->setVisible(bool(preset));
    m_noise->setVisible(bool(preset));
    if (!preset) return;
    if (preset != m_shownPreset) {
        m_shownPreset = preset;
        m_name->setText(QString::fromStdString(gradientLayerPresetDisplayName(*preset)));
    }
    // The swatch with its chevron badge, pointing up while the popup is open.
    QImage face = gradientPresetSwatch(*preset, QSize(50, 28));
    {
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(face.width() - 3 - 8, face.height() / 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 128));
        painter.drawEllipse(centre, 8, 8);
        painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double flip = m_popover ? -1 : 1;
        painter.drawPolyline(QPolygonF({centre + QPointF(-3.5, -1.5 * flip), centre + QPointF(0, 2 * flip),
                                        centre + QPointF(3.5, -1.5 * flip)}));
    }
    m_swatch->setIcon(QPixmap::fromImage(face));
    m_noise->setChecked(m_gradientSettings().noise);
}

}  // namespace pivora
