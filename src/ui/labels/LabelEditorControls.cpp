#include "ui/labels/LabelEditorControls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "document/Shared.h"
#include "platform/foundation/Log.h"
#include "scene/labels/SceneLabelStore.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/SidebarControls.h"
#include "ui/labels/SceneLabelEditors.h"
#include "ui/labels/SceneLabelSidebarModel.h"

namespace pivora {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QColor secondaryColor(const QWidget* widget) {
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.55);
    return color;
}

bool isSelectedDevice(const std::shared_ptr<Shared>& hub, const std::string& deviceID) {
    if (!hub || !hub->pivoraState()) return false;
    const auto& selected = hub->pivoraState()->values().selectedDevice;
    return selected && selected->id() == deviceID;
}

// A control of the field row: the control, then its caption, 40 points wide.
QVBoxLayout* captionedColumn(QWidget* owner, QWidget* control, const QString& caption) {
    owner->setFixedWidth(40);
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignHCenter);
    control->setFixedHeight(31);
    column->addWidget(control, 0, Qt::AlignHCenter);
    auto* label = new QLabel(caption, owner);
    QFont font = label->font();
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - 2));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryColor(owner));
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(23);
    column->addWidget(label);
    return column;
}

}  // namespace

// ---- arrow buttons -----------------------------------------------------------------------------

ArrowButton::ArrowButton(ArrowGlyph glyph, QWidget* parent) : QToolButton(parent), m_glyph(glyph) {
    setAutoRaise(false);
    setFocusPolicy(Qt::NoFocus);
}

void ArrowButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const double r = std::min(width(), height()) * 0.25;
    QPolygonF arrow;
    switch (m_glyph) {
    case ArrowGlyph::up: arrow << QPointF(c.x(), c.y() - r) << QPointF(c.x() - r, c.y() + r * 0.6) << QPointF(c.x() + r, c.y() + r * 0.6); break;
    case ArrowGlyph::down: arrow << QPointF(c.x(), c.y() + r) << QPointF(c.x() - r, c.y() - r * 0.6) << QPointF(c.x() + r, c.y() - r * 0.6); break;
    case ArrowGlyph::left: arrow << QPointF(c.x() - r, c.y()) << QPointF(c.x() + r * 0.6, c.y() - r) << QPointF(c.x() + r * 0.6, c.y() + r); break;
    case ArrowGlyph::right: arrow << QPointF(c.x() + r, c.y()) << QPointF(c.x() - r * 0.6, c.y() - r) << QPointF(c.x() - r * 0.6, c.y() + r); break;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawPolygon(arrow);
}

// ---- positions ---------------------------------------------------------------------------------

const std::vector<LabelPositionInfo>& labelPositionInfos() {
    static const std::vector<LabelPositionInfo> infos{
        {"sceneLabelTop", 0, -33, "Edit top label"},
        {"sceneLabelBottom", 0, 33, "Edit bottom label"},
        {"sceneLabelLeftTop", -42, -22, "Edit upper left label"},
        {"sceneLabelLeftCenter", -42, 0, "Edit middle left label"},
        {"sceneLabelLeftBottom", -42, 22, "Edit lower left label"},
        {"sceneLabelRightTop", 42, -22, "Edit upper right label"},
        {"sceneLabelRightCenter", 42, 0, "Edit middle right label"},
        {"sceneLabelRightBottom", 42, 22, "Edit lower right label"},
    };
    return infos;
}

std::string labelPositionHelpText(const std::string& position) {
    for (const auto& info : labelPositionInfos())
        if (position == info.name) return info.helpText;
    return "Edit label";
}

QWidget* makeLabelAngleSegments(QWidget* parent, QButtonGroup*& group) {
    auto* segments = new QWidget(parent);
    segments->setAccessibleName("Label angle");
    auto* row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group = new QButtonGroup(segments);
    group->setExclusive(true);
    const char* titles[] = {"Follow", "Billboard", "Fixed"};
    for (int mode = 0; mode < 3; ++mode) {
        auto* segment = new QToolButton(segments);
        segment->setText(titles[mode]);
        segment->setCheckable(true);
        segment->setObjectName(QString("labelAngle%1").arg(titles[mode]));
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(segment, mode);
        row->addWidget(segment);
    }
    return segments;
}

// ---- one position button -----------------------------------------------------------------------

SceneLabelPositionButton::SceneLabelPositionButton(std::weak_ptr<Shared> shared, std::string deviceID,
                                                   std::string position,
                                                   std::function<std::shared_ptr<SceneLabelStore>()> storeProvider,
                                                   QWidget* parent)
    : QToolButton(parent), m_shared(std::move(shared)), m_deviceID(std::move(deviceID)),
      m_position(std::move(position)), m_storeProvider(std::move(storeProvider)) {
    setObjectName(qs(m_position));
    setFixedSize(20, 20);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    const QString help = qs(labelPositionHelpText(m_position));
    setToolTip(help);
    setAccessibleName(help);
    setAccessibleDescription(help);
    connect(this, &QToolButton::clicked, this, [this] { openEditor(); });
    if (auto hub = m_shared.lock()) {
        QPointer<SceneLabelPositionButton> self(this);
        // The published value is stored after its subscribers hear it: look one turn later.
        m_requestSubscription = hub->sceneLabelEditorRequest.sink([self](const auto&) {
            QTimer::singleShot(0, self, [self] {
                if (self) self->checkPendingEditorRequest();
            });
        });
    }
}

SceneLabelPositionButton::~SceneLabelPositionButton() = default;

void SceneLabelPositionButton::setHasText(bool hasText) {
    if (m_hasText == hasText) return;
    m_hasText = hasText;
    update();
}

void SceneLabelPositionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    const QColor tint = m_hasText ? palette().color(QPalette::Highlight) : secondaryColor(this);
    QColor mark = tint;
    if (m_hasText) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(circle);
        mark = palette().color(QPalette::HighlightedText);
    } else {
        painter.setPen(QPen(tint, underMouse() ? 2 : 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
    }
    painter.setPen(QPen(mark, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = circle.center();
    const double arm = circle.width() * 0.25;
    painter.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
}

void SceneLabelPositionButton::showEvent(QShowEvent* event) {
    QToolButton::showEvent(event);
    checkPendingEditorRequest();
}

void SceneLabelPositionButton::openEditor() {
    auto hub = m_shared.lock();
    auto store = hub && m_storeProvider ? m_storeProvider() : nullptr;
    if (!hub || !store) return;
    QPointer<SceneLabelPositionButton> self(this);
    std::weak_ptr<Shared> weakHub = hub;
    QTimer::singleShot(0, this, [self, weakHub, store] {
        auto hub = weakHub.lock();
        if (!self || !hub || !self->isVisible()) return;
        if (!isSelectedDevice(hub, self->m_deviceID)) return;
        auto* editor = new SceneLabelEditorViewController(hub, store, self->m_position);
        auto session = std::make_unique<SceneLabelEditorPopoverSession>(editor, [self] {
            // The session is still running its close: drop it after this turn.
            QTimer::singleShot(0, self, [self] {
                if (self) self->m_session.reset();
            });
        });
        SceneLabelEditorPopoverSession* shown = session.get();
        QObject::connect(editor, &SceneLabelEditorViewController::doneRequested, shown,
                         [shown] { shown->performClose(); });
        self->m_session = std::move(session);
        shown->show(self);
    });
}

void SceneLabelPositionButton::checkPendingEditorRequest() {
    auto hub = m_shared.lock();
    if (!hub) return;
    const auto request = hub->sceneLabelEditorRequest.get();
    if (!request || request->deviceID != m_deviceID || request->position != m_position || !isVisible()) return;
    QPointer<SceneLabelPositionButton> self(this);
    std::weak_ptr<Shared> weakHub = hub;
    QTimer::singleShot(0, this, [self, weakHub, captured = *request] {
        auto hub = weakHub.lock();
        if (!self || !hub || !self->isVisible()) return;
        if (hub->sceneLabelEditorRequest.get() != std::optional(captured)) return;
        if (!isSelectedDevice(hub, captured.deviceID)) return;
        for (QWidget* parent = self->parentWidget(); parent; parent = parent->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
                scroll->ensureWidgetVisible(self);
                break;
            }
        hub->sceneLabelEditorRequest.set(std::nullopt);
        self->openEditor();
    });
}

// ---- the picker --------------------------------------------------------------------------------

LabelPositionPicker::LabelPositionPicker(SceneLabelSidebarModel* model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    setObjectName("labelPositionPicker");
    setFixedHeight(76);
    setMinimumWidth(120);
    QPointer<SceneLabelSidebarModel> weakModel(model);
    auto provider = [weakModel]() -> std::shared_ptr<SceneLabelStore> {
        if (!weakModel) return nullptr;
        const bool had = weakModel->store() != nullptr;
        auto store = weakModel->storeForEditing();
        // A store made just now enables the panel's other rows.
        if (store && !had) QTimer::singleShot(0, weakModel, [weakModel] {
                if (weakModel) emit weakModel->changed();
            });
        return store;
    };
    for (const auto& info : labelPositionInfos())
        m_buttons.push_back(new SceneLabelPositionButton(model->shared(), model->deviceID(), info.name, provider, this));
    placeButtons();
    refresh();
}

SceneLabelPositionButton* LabelPositionPicker::button(const std::string& position) const {
    for (auto* button : m_buttons)
        if (button->position() == position) return button;
    return nullptr;
}

void LabelPositionPicker::refresh() {
    for (auto* button : m_buttons) button->setHasText(m_model->hasText(button->position()));
}

void LabelPositionPicker::placeButtons() {
    const QPoint centre = rect().center();
    const auto& infos = labelPositionInfos();
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->move(centre.x() + infos[i].offsetX - 10, centre.y() + infos[i].offsetY - 10);
}

void LabelPositionPicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

void LabelPositionPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF square(0, 0, 40, 40);
    square.moveCenter(QRectF(rect()).center());
    painter.setPen(QPen(secondaryColor(this), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(square.adjusted(1, 1, -1, -1), 8, 8);
}

// ---- colour and font ---------------------------------------------------------------------------

CompactLabelColorPicker::CompactLabelColorPicker(SceneLabelSidebarModel* model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    setObjectName("labelColorPicker");
    m_well = new ColorWell(this);
    m_well->setAllowsTransparency(true);
    m_well->setFixedWidth(34);
    captionedColumn(this, m_well, "Color");
    connect(m_well, &ColorWell::colorChosen, this, [this](const Color& color) { m_model->setColor(color); });
    refresh();
}

void CompactLabelColorPicker::refresh() { m_well->setColor(m_model->color()); }

FontPickerButton::FontPickerButton(SceneLabelSidebarModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
    setObjectName("labelFontPicker");
    setToolTip("Choose label font");
    m_button = new QToolButton(this);
    m_button->setAutoRaise(true);
    m_button->setText("Aa ⇕");
    m_button->setToolTip("Choose label font");
    captionedColumn(this, m_button, "Font");
    connect(m_button, &QToolButton::clicked, this, [this] { setShowingFonts(true); });

    m_popover = new QFrame(this, Qt::Popup);
    m_popover->setObjectName("labelFontPopover");
    m_popover->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(m_popover);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(8);
    m_search = new QLineEdit(m_popover);
    m_search->setPlaceholderText("Search fonts");
    m_search->setClearButtonEnabled(true);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 8, 8, 0);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);
    m_list = new QListWidget(m_popover);
    m_list->setFixedSize(280, 360);
    m_list->setUniformItemSizes(false);
    column->addWidget(m_list);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildList(); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        chooseFont(item->data(Qt::UserRole).toString().toStdString());
    });
}

bool FontPickerButton::isShowingFonts() const { return m_popover->isVisible(); }

void FontPickerButton::setShowingFonts(bool showing) {
    if (!showing) {
        m_popover->hide();
        return;
    }
    rebuildList();
    m_popover->adjustSize();
    // Above the button, its arrow edge at the bottom.
    const QPoint anchor = m_button->mapToGlobal(QPoint(m_button->width() / 2, 0));
    m_popover->move(anchor.x() - m_popover->width() / 2, anchor.y() - m_popover->height() - 4);
    m_popover->show();
    m_search->setFocus();
}

void FontPickerButton::rebuildList() {
    m_list->clear();
    const std::string current = m_model->fontName();
    const int systemSize = QApplication::font().pointSize() > 0 ? QApplication::font().pointSize() : 13;
    const QColor accent = palette().color(QPalette::Highlight);
    for (const auto& name : filterLabelFontNames(labelFontNames(), m_search->text().toStdString())) {
        const bool selected = name == current;
        auto* item = new QListWidgetItem(qs(name) + (selected ? "   ✓" : ""), m_list);
        item->setData(Qt::UserRole, qs(name));
        const auto [family, style] = labelFontFamilyAndStyle(name);
        if (!family.empty()) item->setFont(QFontDatabase::font(qs(family), qs(style), systemSize));
        item->setSizeHint(QSize(260, systemSize + 16));
        if (selected) {
            QColor background = accent;
            background.setAlphaF(0.18);
            item->setBackground(background);
        }
    }
}

void FontPickerButton::chooseFont(const std::string& name) {
    m_model->setFontName(name);
    setShowingFonts(false);
}

// ---- the panel ---------------------------------------------------------------------------------

LabelEditorView::LabelEditorView(SceneLabelSidebarModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
    setObjectName("labelEditor");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_picker = new LabelPositionPicker(model, this);
    column->addWidget(m_picker);

    m_settings = new QWidget(this);
    auto* rows = new QVBoxLayout(m_settings);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    auto* segments = makeLabelAngleSegments(m_settings, m_angle);
    connect(m_angle, &QButtonGroup::idClicked, this, [this](int mode) { m_model->setAngle(mode); });
    rows->addWidget(segments);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(4);
    fields->setAlignment(Qt::AlignTop);
    m_size = new InspectorField("Size", {std::make_pair(1.0, 120.0), 0.01, 1, 1}, m_settings);
    m_size->setObjectName("labelSizeField");
    connect(m_size, &InspectorField::valueEdited, this, [this](double size) { m_model->setFontSize(size); });
    m_levitation = new InspectorField("Levitation", {std::nullopt, 0.01, 0.1, 2}, m_settings);
    m_levitation->setObjectName("labelLevitationField");
    connect(m_levitation, &InspectorField::valueEdited, this, [this](double value) { m_model->setLevitation(value); });
    m_color = new CompactLabelColorPicker(model, m_settings);
    m_font = new FontPickerButton(model, m_settings);
    fields->addWidget(m_size, 1, Qt::AlignTop);
    fields->addWidget(m_levitation, 1, Qt::AlignTop);
    fields->addWidget(m_color, 0, Qt::AlignTop);
    fields->addWidget(m_font, 0, Qt::AlignTop);
    rows->addLayout(fields);

    m_clearAll = new QPushButton("Clear all", m_settings);
    m_clearAll->setObjectName("labelsClearAll");
    m_clearAll->setFlat(true);
    QPalette palette = m_clearAll->palette();
    palette.setColor(QPalette::ButtonText, secondaryColor(this));
    m_clearAll->setPalette(palette);
    connect(m_clearAll, &QPushButton::clicked, this, [this] { m_model->clearAll(); });
    rows->addWidget(m_clearAll, 0, Qt::AlignLeft);
    column->addWidget(m_settings);

    connect(model, &SceneLabelSidebarModel::changed, this, [this] { refresh(); });
    refresh();
}

bool LabelEditorView::settingsEnabled() const { return m_settings->isEnabled(); }

void LabelEditorView::refresh() {
    m_picker->refresh();
    if (auto* segment = m_angle->button(int(m_model->angle()))) segment->setChecked(true);
    m_size->setValue(m_model->fontSize());
    m_levitation->setValue(m_model->levitation());
    m_color->refresh();
    m_settings->setEnabled(m_model->store() != nullptr);
}

void openSectionOnLabelEditorRequest(QWidget* section, std::function<void()> open, const std::shared_ptr<Shared>& shared,
                                     const std::string& deviceID) {
    if (!section || !shared) return;
    // A plain child object keeps the subscription exactly as long as the section.
    struct Holder : QObject {
        using QObject::QObject;
        AnyCancellable subscription;
    };
    auto* holder = new Holder(section);
    QPointer<QWidget> weakSection(section);
    holder->subscription = shared->sceneLabelEditorRequest.sink(
        [weakSection, open = std::move(open), deviceID](const std::optional<SceneLabelEditorRequest>& request) {
            if (weakSection && request && request->deviceID == deviceID) open();
        });
}

LabelEditorWrapperView::LabelEditorWrapperView(std::shared_ptr<Shared> shared, std::string deviceID, QWidget* parent)
    : QWidget(parent) {
    setObjectName("labelEditorWrapper");
    m_model = new SceneLabelSidebarModel(std::move(shared), std::move(deviceID), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_editor = new LabelEditorView(m_model, this);
    column->addWidget(m_editor);
}

}  // namespace pivora
