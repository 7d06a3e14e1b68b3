#include "ui/lighting/SceneFadeEditors.h"

#include "export/OutputRatio.h"
#include "scene/lighting/SceneFadePresets.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/SidebarControls.h"
#include "ui/lighting/SceneFadeAreaDiagram.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pivora {

namespace {

// A gear of eight teeth in the text colour, for desktops whose icon theme has none.
QIcon drawnGearIcon(const QColor& colour) {
    QIcon icon;
    for (const int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(side / 16.0, side / 16.0);
        QPainterPath gear;
        gear.setFillRule(Qt::WindingFill);
        for (int tooth = 0; tooth < 8; ++tooth) {
            QPainterPath bar;
            bar.addRoundedRect(QRectF(-1.6, -7.2, 3.2, 4), 0.8, 0.8);
            gear.addPath(QTransform().translate(8, 8).rotate(tooth * 45.0).map(bar));
        }
        gear.addEllipse(QPointF(8, 8), 5.2, 5.2);
        gear = gear.simplified();
        QPainterPath hole;
        hole.addEllipse(QPointF(8, 8), 2.2, 2.2);
        painter.fillPath(gear.subtracted(hole), colour);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

// ---- preset control -------------------------------------------------------------------------------

SceneFadePresetEditor::SceneFadePresetEditor(Binding<SceneFadeSettings> settings, std::function<void()> configure,
                                             QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_configure(std::move(configure)) {
    setObjectName("fadePresetEditor");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* fadeRow = new QHBoxLayout;
    fadeRow->setContentsMargins(0, 3, 0, 3);
    fadeRow->addWidget(new QLabel("Fade", this));
    fadeRow->addStretch(1);
    m_switch = new QCheckBox(this);
    m_switch->setObjectName("fadeSwitch");
    m_switch->setAccessibleName("Fade");
    fadeRow->addWidget(m_switch);
    column->addLayout(fadeRow);

    m_presetRow = new QWidget(this);
    auto* presetRow = new QHBoxLayout(m_presetRow);
    presetRow->setContentsMargins(0, 0, 0, 0);
    m_popup = new SidebarPopupButton(m_presetRow);
    m_popup->setObjectName("fadePresetPopup");
    m_popup->setAccessibleName("Fade preset");
    std::vector<SidebarPopupButton::Option> options;
    for (auto preset : allSceneFadePresets)
        options.push_back({QString::fromStdString(title(preset)), QString::fromStdString(rawValue(preset)),
                           preset != SceneFadePreset::custom || bool(m_configure)});
    m_popup->setOptions(options);
    presetRow->addWidget(m_popup, 1);
    if (m_configure) {
        m_customize = new QToolButton(m_presetRow);
        m_customize->setObjectName("customizeFadeButton");
        m_customize->setIcon(sidebarSymbol("gearshape"));
        if (m_customize->icon().isNull()) m_customize->setIcon(drawnGearIcon(palette().color(QPalette::WindowText)));
        m_customize->setAutoRaise(true);
        m_customize->setAccessibleName("Customize Fade");
        m_customize->setToolTip("Customize Fade");
        presetRow->addWidget(m_customize);
        connect(m_customize, &QToolButton::clicked, this, [this] { m_configure(); });
    }
    column->addWidget(m_presetRow);

    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
        SceneFadeSettings value = m_settings();
        if (value.isEnabled == on) return;
        value.isEnabled = on;
        m_settings.write(value);
        refresh();
    });
    connect(m_popup, &SidebarPopupButton::valueChosen, this, [this](const QVariant& raw) {
        const auto preset = sceneFadePresetFromRawValue(raw.toString().toStdString());
        if (!preset) return;
        if (auto values = sceneFadeSettings(*preset)) m_settings.write(*values);
        else if (m_configure) m_configure();
        refresh();
    });
    refresh();
}

void SceneFadePresetEditor::refresh() {
    const SceneFadeSettings value = m_settings();
    {
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(value.isEnabled);
    }
    m_presetRow->setVisible(value.isEnabled);
    m_popup->setCurrentValue(QString::fromStdString(rawValue(matchingPreset(value))));
}

// ---- detailed editor ------------------------------------------------------------------------------

double sceneFadeDiagramRatio(const PivoraState& state) {
    const auto* aspect = state.values().aspectRatio.get();
    if (!aspect || aspect->width <= 0 || aspect->height <= 0) return 16.0 / 9;
    return aspect->flipped ? aspect->height / aspect->width : aspect->width / aspect->height;
}

namespace {

struct FieldRow {
    const char* label;
    double SceneFadeSettings::*member;
    double low, high, scale, keyStep;
    const char* help;
};

constexpr FieldRow kFields[] = {
    {"X %", &SceneFadeSettings::focusX, 0, 100, 100, 1, "Horizontal area position, from the left edge."},
    {"Y %", &SceneFadeSettings::focusY, 0, 100, 100, 1, "Vertical area position, from the top edge."},
    {"Angle °", &SceneFadeSettings::direction, 0, 360, 1, 1, "Fade direction: 0° right, 90° down."},
    {"Start %", &SceneFadeSettings::start, -100, 100, 100, 1,
     "Distance from the area center before fading starts, relative to the shorter canvas side."},
    {"Length %", &SceneFadeSettings::length, 1, 200, 100, 1, "Fade length relative to the shorter canvas side."},
    {"Feather %", &SceneFadeSettings::softness, 1, 100, 100, 1, "Softness of the area's edge."},
    {"Width %", &SceneFadeSettings::width, 10, 300, 100, 1, "Area width relative to the canvas width."},
    {"Height %", &SceneFadeSettings::height, 10, 300, 100, 1, "Area height relative to the canvas height."},
    {"Blur %", &SceneFadeSettings::blur, 0, 2.5, 100, 0.1, "Maximum edge blur relative to the shorter canvas side."},
};

}  // namespace

SceneFadeEditor::SceneFadeEditor(const std::shared_ptr<PivoraState>& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setObjectName("sceneFadeEditor");
    std::weak_ptr<PivoraState> weak = state;
    Binding<SceneFadeSettings> settings{[weak] {
                                            auto s = weak.lock();
                                            return s ? effectiveSceneFade(*s) : SceneFadeSettings{};
                                        },
                                        [weak](const SceneFadeSettings& value) {
                                            if (auto s = weak.lock()) setEffectiveSceneFade(*s, value);
                                        }};
    auto begin = [weak] {
        if (auto s = weak.lock()) setSceneFadePreviewing(*s, true);
    };
    auto end = [weak] {
        if (auto s = weak.lock()) setSceneFadePreviewing(*s, false);
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_presets = new SceneFadePresetEditor(settings, {}, this);
    column->addWidget(m_presets);
    column->addSpacing(8);

    auto addSection = [&](const QString& title, const QString& symbol, bool SceneFadeEditor::*open, int firstField,
                          bool withDiagram) {
        auto* section = new ChevronSidebarView(
            new SidebarLabel(symbol, title), [this, open] { return this->*open; },
            [this, open](bool shown) { this->*open = shown; }, 10, false, this);
        section->setObjectName("fade" + title + "Section");
        section->setContentFactory([this, settings, begin, end, firstField, withDiagram, weak] {
            auto* content = new QWidget;
            auto* stack = new QVBoxLayout(content);
            stack->setContentsMargins(0, 0, 0, 0);
            if (withDiagram) {
                auto* caption = new QLabel("Position", content);
                stack->addWidget(caption);
                auto s = weak.lock();
                m_diagram = new SceneFadeAreaDiagram(settings, s ? sceneFadeDiagramRatio(*s) : 16.0 / 9, begin, end, content);
                stack->addWidget(m_diagram);
            }
            auto* grid = new InspectorGridView(content);
            for (int i = firstField; i < firstField + 3; ++i) {
                const FieldRow& row = kFields[i];
                InspectorField::Options options;
                options.range = std::pair(row.low, row.high);
                options.dragMultiplier = 0.0025;
                options.keyMultiplier = row.keyStep;
                options.fractionDigits = 1;
                auto* field = new InspectorField(QString::fromUtf8(row.label), options, grid);
                field->setToolTip(row.help);
                const auto member = row.member;
                const double scale = row.scale;
                connect(field, &InspectorField::valueEdited, this, [settings, member, scale](double shown) {
                    SceneFadeSettings value = settings();
                    value.*member = shown / scale;
                    settings.write(value);
                });
                connect(field, &InspectorField::dragStarted, this, begin);
                connect(field, &InspectorField::dragEnded, this, end);
                grid->addItem(field);
                m_fields[std::size_t(i)] = field;
                m_readers[std::size_t(i)] = [member, scale](const SceneFadeSettings& v) { return v.*member * scale; };
            }
            stack->addWidget(grid);
            return content;
        });
        column->addWidget(section);
        m_sections.push_back(section);
    };
    m_fields.assign(std::size(kFields), nullptr);
    m_readers.assign(std::size(kFields), nullptr);
    addSection("Area", "oval", &SceneFadeEditor::m_areaExpanded, 0, true);
    addSection("Gradient", "circle.lefthalf.filled", &SceneFadeEditor::m_gradientExpanded, 3, false);
    addSection("Edges", "rectangle.dashed", &SceneFadeEditor::m_edgesExpanded, 6, false);
    for (auto* section : m_sections) section->buildContent();
    column->addStretch(1);

    if (state) {
        state->objectWillChange.sink([this] { scheduleRefresh(); }).store(m_subscriptions);
        if (const auto& preview = state->values().sceneFadePreview)
            preview->objectWillChange.sink([this] { scheduleRefresh(); }).store(m_subscriptions);
    }
    refresh();
}

SceneFadeEditor::~SceneFadeEditor() {
    m_subscriptions.clear();
    endPreview();
}

void SceneFadeEditor::endPreview() {
    if (auto s = m_state.lock()) setSceneFadePreviewing(*s, false);
}

void SceneFadeEditor::hideEvent(QHideEvent* event) {
    // A drag cut short by closing the panel keeps the value it reached.
    if (m_diagram) m_diagram->endDrag();
    for (auto* field : m_fields)
        if (field) field->endDrag();
    endPreview();
    QWidget::hideEvent(event);
}

void SceneFadeEditor::scheduleRefresh() {
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    QPointer<SceneFadeEditor> self = this;
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->m_refreshScheduled = false;
        self->refresh();
    });
}

void SceneFadeEditor::refresh() {
    auto state = m_state.lock();
    const SceneFadeSettings value = state ? effectiveSceneFade(*state) : SceneFadeSettings{};
    m_presets->refresh();
    for (auto* section : m_sections) section->setVisible(value.isEnabled);
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] && m_readers[i]) m_fields[i]->setValue(m_readers[i](value));
    if (m_diagram) {
        if (state) m_diagram->setRatio(sceneFadeDiagramRatio(*state));
        m_diagram->update();
    }
}

}  // namespace pivora
