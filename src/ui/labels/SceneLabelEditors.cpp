#include "ui/labels/SceneLabelEditors.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/Shared.h"
#include "platform/foundation/Log.h"
#include "scene/labels/SceneLabelStore.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/SidebarControls.h"
#include "ui/labels/LabelEditorControls.h"
#include "ui/labels/SceneLabelSidebarModel.h"

namespace pivora {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

struct NudgeButton {
    int tag;
    ArrowGlyph glyph;
    const char* tooltip;
};
constexpr NudgeButton kNudgeButtons[] = {
    {1, ArrowGlyph::up, "Move label up. Hold Shift for 3x, Alt for 0.3x."},
    {2, ArrowGlyph::down, "Move label down. Hold Shift for 3x, Alt for 0.3x."},
    {3, ArrowGlyph::left, "Move label left. Hold Shift for 3x, Alt for 0.3x."},
    {4, ArrowGlyph::right, "Move label right. Hold Shift for 3x, Alt for 0.3x."},
};

}  // namespace

// ---- the label editor --------------------------------------------------------------------------

SceneLabelEditorViewController::SceneLabelEditorViewController(std::weak_ptr<Shared> shared,
                                                               std::shared_ptr<SceneLabelStore> store,
                                                               std::string position, QWidget* parent)
    : QWidget(parent), m_shared(std::move(shared)), m_store(std::move(store)), m_position(std::move(position)) {
    setObjectName("sceneLabelEditor");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    auto* toolbar = new QWidget(this);
    m_toolbarStack = new QHBoxLayout(toolbar);
    m_toolbarStack->setContentsMargins(0, 0, 0, 0);
    m_toolbarStack->setSpacing(6);
    column->addWidget(toolbar);

    // Colour of this label, the font step buttons and the shared settings.
    m_colorWell = new ColorWell(toolbar);
    m_colorWell->setObjectName("labelColorWell");
    m_colorWell->setAllowsTransparency(true);
    m_colorWell->setToolTip("Label color");
    m_toolbarStack->addWidget(m_colorWell);
    connect(m_colorWell, &ColorWell::colorChosen, this, [this](const Color& color) {
        if (!m_store) return;
        auto label = m_store->label(m_position)->copy();
        label->color = color;
        m_store->setLabel(label, m_position);
    });
    for (int direction : {+1, -1}) {
        auto* button = new QToolButton(toolbar);
        button->setText(direction > 0 ? "A+" : "A−");
        button->setObjectName(direction > 0 ? "biggerButton" : "smallerButton");
        button->setToolTip(direction > 0 ? "Bigger" : "Smaller");
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, direction] { stepFontSize(direction); });
        m_toolbarStack->addWidget(button);
    }

    // The plain-rendering switch.
    m_simpleCheckbox = new QCheckBox("Simple", toolbar);
    m_simpleCheckbox->setObjectName("simpleCheckbox");
    QFont small = m_simpleCheckbox->font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 2));
    m_simpleCheckbox->setFont(small);
    m_simpleCheckbox->setToolTip("Use plain string rendering (fixes wrong glyphs with some fonts)");
    m_simpleCheckbox->setChecked(m_store && m_store->label(m_position)->simpleRendering);
    connect(m_simpleCheckbox, &QCheckBox::toggled, this, [this](bool on) { simpleToggled(on); });
    m_toolbarStack->addWidget(m_simpleCheckbox);

    // The nudge buttons.
    auto* nudges = new QWidget(toolbar);
    auto* nudgeRow = new QHBoxLayout(nudges);
    nudgeRow->setContentsMargins(0, 0, 0, 0);
    nudgeRow->setSpacing(4);
    nudgeRow->setAlignment(Qt::AlignVCenter);
    for (const auto& spec : kNudgeButtons) {
        auto* button = new ArrowButton(spec.glyph, nudges);
        button->setProperty("tag", spec.tag);
        button->setToolTip(spec.tooltip);
        button->setFixedSize(22, 22);
        connect(button, &QToolButton::clicked, this,
                [this, tag = spec.tag] { nudge(tag, QGuiApplication::queryKeyboardModifiers()); });
        nudgeRow->addWidget(button);
        m_nudgeButtons.push_back(button);
    }
    m_toolbarStack->addWidget(nudges);
    m_toolbarStack->addStretch(1);

    m_textEditor = new QPlainTextEdit(this);
    m_textEditor->setObjectName("labelTextEditor");
    m_textEditor->setPlaceholderText("Label text");
    m_textEditor->document()->setDocumentMargin(20);
    m_textEditor->setMinimumSize(300, 120);
    connect(m_textEditor, &QPlainTextEdit::textChanged, this, [this] { textDidChange(); });
    column->addWidget(m_textEditor, 1);

    auto* buttons = new QHBoxLayout;
    m_formatButton = new QPushButton("Settings…", this);
    m_formatButton->setObjectName("formatButton");
    m_formatButton->setToolTip("Font, size, colour and orientation of all labels");
    connect(m_formatButton, &QPushButton::clicked, this, [this] { toggleSettings(); });
    auto* clear = new QPushButton("Clear", this);
    clear->setObjectName("clearButton");
    connect(clear, &QPushButton::clicked, this, [this] {
        if (m_textEditor) m_textEditor->clear();
    });
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("okButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &SceneLabelEditorViewController::doneRequested);
    buttons->addWidget(m_formatButton);
    buttons->addStretch(1);
    buttons->addWidget(clear);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    reloadText();
}

SceneLabelEditorViewController::~SceneLabelEditorViewController() = default;

void SceneLabelEditorViewController::toggleSettings() {
    if (!m_settings) {
        m_settings = new SceneLabelSettingsViewController(m_shared, m_store, this);
        static_cast<QVBoxLayout*>(layout())->addWidget(m_settings);
        m_settings->show();
    } else {
        m_settings->setVisible(!m_settings->isVisible());
    }
    if (QWidget* popover = window(); popover != this) popover->adjustSize();
}

void SceneLabelEditorViewController::reloadText() {
    if (!m_store) return;
    auto label = m_store->label(m_position);
    m_loading = true;
    m_textEditor->setPlainText(qs(label->text.string));
    const LabelFont font = label->text.font.value_or(LabelFont{});
    QFont shown = m_textEditor->font();
    shown.setBold(font.name.find("Bold") != std::string::npos);
    m_textEditor->setFont(shown);
    m_colorWell->setColor(label->color);
    m_simpleCheckbox->setChecked(label->simpleRendering);
    m_loading = false;
}

void SceneLabelEditorViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reloadText();
    m_textEditor->setFocus();
    m_textEditor->moveCursor(QTextCursor::End);
}

void SceneLabelEditorViewController::keyReleaseEvent(QKeyEvent* event) {
    // Key-ups stay here, so they never reach the canvas's shortcuts behind the popover.
    logDebug("responder: label editor: eating keyup");
    event->accept();
}

void SceneLabelEditorViewController::textDidChange() {
    if (m_loading || !m_store) return;
    auto label = m_store->label(m_position)->copy();
    label->text.string = m_textEditor->toPlainText().toStdString();
    // Typed text takes the default label font when the label names none.
    if (!label->text.font) label->text.font = LabelFont{};
    logDebug("text: saving it position " + m_position + " " + label->text.string);
    m_store->setLabel(label, m_position);
}

void SceneLabelEditorViewController::simpleToggled(bool on) {
    if (m_loading || !m_store) return;
    auto label = m_store->label(m_position)->copy();
    if (label->simpleRendering == on) return;
    label->simpleRendering = on;
    m_store->setLabel(label, m_position);
}

double SceneLabelEditorViewController::nudgeStep(double storeScale, Qt::KeyboardModifiers modifiers) {
    const bool option = modifiers & Qt::AltModifier, shift = modifiers & Qt::ShiftModifier;
    const double m = option ? (shift ? 0.9 : 0.3) : (shift ? 3.0 : 1.0);
    return 0.2 / std::max(0.001, storeScale) * m;
}

void SceneLabelEditorViewController::nudge(int tag, Qt::KeyboardModifiers modifiers) {
    if (tag < 1 || tag > 4 || !m_store) return;
    auto label = m_store->label(m_position)->copy();
    glm::dvec3 position = label->position.value_or(glm::dvec3(0));
    const double step = nudgeStep(m_store->scale, modifiers);
    switch (tag) {
    case 1: position.y += step; break;
    case 2: position.y -= step; break;
    case 3: position.x -= step; break;
    case 4: position.x += step; break;
    }
    label->position = position;
    m_store->setLabel(label, m_position);
}

void SceneLabelEditorViewController::stepFontSize(int direction) {
    if (!m_store) return;
    auto label = m_store->label(m_position)->copy();
    LabelFont font = label->text.font.value_or(LabelFont{});
    font.pointSize = std::max(1.0, font.pointSize + direction);
    label->text.font = font;
    m_store->setLabel(label, m_position);
}

// ---- the settings of all labels ----------------------------------------------------------------

const std::vector<double>& SceneLabelSettingsViewController::allSizes() {
    static const std::vector<double> sizes{6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 21, 24, 36, 48, 60, 72};
    return sizes;
}

SceneLabelSettingsViewController::SceneLabelSettingsViewController(std::weak_ptr<Shared> shared,
                                                                   std::shared_ptr<SceneLabelStore> store,
                                                                   QWidget* parent)
    : QWidget(parent), m_shared(std::move(shared)), m_store(std::move(store)) {
    setObjectName("sceneLabelSettings");
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(10, 10, 10, 10);
    form->setSpacing(8);

    m_fontPopup = new QComboBox(this);
    m_fontPopup->setObjectName("fontPopup");
    for (const auto& name : labelFontNames()) m_fontPopup->addItem(qs(name));
    if (m_store) {
        for (const auto& name : m_store->allPositions)
            if (auto it = m_store->all().find(name); it != m_store->all().end() && it->second->text.font) {
                m_fontPopup->setCurrentText(qs(it->second->text.font->name));
                break;
            }
    }
    connect(m_fontPopup, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) fontChanged(m_fontPopup->itemText(index).toStdString());
    });
    form->addWidget(new QLabel("Font", this));
    form->addWidget(m_fontPopup);

    auto* fields = new QHBoxLayout;
    m_fontSizeField = new InspectorField("Size", {std::make_pair(1.0, 500.0), 0.01, 1, 1}, this);
    m_fontSizeField->setObjectName("fontSizeField");
    connect(m_fontSizeField, &InspectorField::valueEdited, this, [this](double v) { fontSizeAdjusted(v); });
    m_levitationField = new InspectorField("Levitation", {std::nullopt, 0.01, 0.1, 2}, this);
    m_levitationField->setObjectName("levitationField");
    connect(m_levitationField, &InspectorField::valueEdited, this, [this](double v) { levitationAdjusted(v); });
    m_textColorWell = new ColorWell(this);
    m_textColorWell->setObjectName("textColorWell");
    m_textColorWell->setAllowsTransparency(true);
    if (auto stored = storedGlobalLabelColor()) m_textColorWell->setColor(*stored);
    connect(m_textColorWell, &ColorWell::colorChosen, this, [this](const Color& c) { textColorChanged(c); });
    fields->addWidget(m_fontSizeField);
    fields->addWidget(m_levitationField);
    fields->addWidget(m_textColorWell);
    form->addLayout(fields);

    auto* angles = new QHBoxLayout;
    angles->setSpacing(0);
    angles->addWidget(makeLabelAngleSegments(this, m_angle), 1);
    connect(m_angle, &QButtonGroup::idClicked, this, [this](int mode) { angleChanged(mode); });
    auto* reset = new QToolButton(this);
    reset->setText("Reset");
    reset->setObjectName("resetAngles");
    connect(reset, &QToolButton::clicked, this, [this] { resetAngles(); });
    angles->addSpacing(6);
    angles->addWidget(reset);
    angles->addStretch(1);
    form->addLayout(angles);

    m_removeAllButton = new QPushButton("Remove All Labels", this);
    m_removeAllButton->setObjectName("removeAllButton");
    connect(m_removeAllButton, &QPushButton::clicked, this, [this] { removeAllClicked(); });
    form->addWidget(m_removeAllButton);
    showStoreValues();
}

void SceneLabelSettingsViewController::showStoreValues() {
    if (!m_store) return;
    if (auto* segment = m_angle->button(int(m_store->angle()))) segment->setChecked(true);
    m_levitationField->setValue(m_store->levitation());
}

void SceneLabelSettingsViewController::observeStore() {
    m_observerBag.removeAll();
    auto hub = m_shared.lock();
    if (!hub) return;
    QPointer<SceneLabelSettingsViewController> self(this);
    m_observerBag.observe(hub->notificationCenter(), "rs.labelStoreUpdated", [self](const Notification& note) {
        if (!self || !self->m_store) return;
        const auto* posted = note.objectAs<std::shared_ptr<SceneLabelStore>>();
        // Another device's store: leave the controls as they are.
        if (!posted || *posted != self->m_store) return;
        self->showStoreValues();
    });
}

void SceneLabelSettingsViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    observeStore();
}

void SceneLabelSettingsViewController::fontChanged(const std::string& name) {
    if (m_store && !name.empty()) m_store->applyFontName(name);
}

void SceneLabelSettingsViewController::fontSizeAdjusted(double size) {
    float value = float(size);
    if (!(value > 0)) value = 1;
    if (m_store) m_store->applyFontSize(value);
}

void SceneLabelSettingsViewController::textColorChanged(const Color& color) {
    applyColorToAllLabels(m_store.get(), color);
}

void SceneLabelSettingsViewController::levitationAdjusted(double levitation) {
    logDebug("received levitation change");
    if (m_store) m_store->setLevitation(float(levitation));
}

void SceneLabelSettingsViewController::angleChanged(int mode) {
    if (m_store) m_store->setAngle(mode);
}

void SceneLabelSettingsViewController::resetAngles() {
    if (m_store) m_store->setAngle(0);
    if (auto* segment = m_angle->button(0)) segment->setChecked(true);
}

void SceneLabelSettingsViewController::removeAllClicked() {
    if (m_store) m_store->clearAll();
}

// ---- the popover -------------------------------------------------------------------------------

SceneLabelEditorPopoverSession::SceneLabelEditorPopoverSession(QWidget* content, std::function<void()> onClose,
                                                               Behavior behavior)
    : m_content(content), m_onClose(std::move(onClose)), m_behavior(behavior) {}

SceneLabelEditorPopoverSession::~SceneLabelEditorPopoverSession() {
    tearDown();
    if (m_popover) m_popover->deleteLater();
}

bool SceneLabelEditorPopoverSession::isShown() const { return m_popover && m_popover->isVisible(); }

void SceneLabelEditorPopoverSession::show(QWidget* relativeTo) {
    if (!m_content || !relativeTo) return;
    if (!m_popover) {
        m_popover = new QFrame(relativeTo->window(), Qt::Tool | Qt::FramelessWindowHint);
        m_popover->setObjectName("labelEditorPopover");
        m_popover->setFrameShape(QFrame::StyledPanel);
        m_popover->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(m_popover);
        layout->setContentsMargins(1, 1, 1, 1);
        m_content->setParent(m_popover);
        layout->addWidget(m_content);
    }
    m_popover->adjustSize();
    // Beside the control's left edge, centred on it; on its right when the screen has no room.
    const QRect anchor(relativeTo->mapToGlobal(QPoint(0, 0)), relativeTo->size());
    const QSize size = m_popover->sizeHint();
    QPoint origin(anchor.left() - size.width() - 6, anchor.center().y() - size.height() / 2);
    if (const QScreen* screen = relativeTo->screen()) {
        const QRect area = screen->availableGeometry();
        if (origin.x() < area.left()) origin.setX(anchor.right() + 6);
        origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    }
    m_popover->move(origin);
    m_popover->show();
    m_popover->raise();
    m_popover->activateWindow();
    if (!m_monitoring) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
    if (m_behavior == Behavior::applicationDefined && !m_activeObserver) {
        QPointer<SceneLabelEditorPopoverSession> self(this);
        m_activeObserver = connect(qApp, &QGuiApplication::applicationStateChanged, this, [self](Qt::ApplicationState s) {
            if (self && s != Qt::ApplicationActive) self->performClose();
        });
    }
}

void SceneLabelEditorPopoverSession::performClose() {
    if (m_closed) return;
    m_closed = true;
    if (m_popover) m_popover->hide();
    tearDown();
    // The owner may drop the session from its close handler: run it last.
    auto onClose = std::move(m_onClose);
    if (onClose) onClose();
}

void SceneLabelEditorPopoverSession::tearDown() {
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    if (m_activeObserver) disconnect(m_activeObserver);
    m_activeObserver = {};
}

bool SceneLabelEditorPopoverSession::eventFilter(QObject* watched, QEvent* event) {
    if (m_closed || !m_popover) return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            QTimer::singleShot(0, this, [this] { performClose(); });
            return true;
        }
        return false;
    case QEvent::MouseButtonPress: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button != Qt::LeftButton && button != Qt::RightButton) return false;
        QWidget* window = widget->window();
        if (window == m_popover.data() || m_popover->isAncestorOf(widget)) return false;
        // A menu or colour dialog the editor opened is part of it.
        if (window->windowType() == Qt::Popup || window->windowType() == Qt::Dialog) return false;
        if (m_behavior == Behavior::semitransient) {
            if (window != m_popover->parentWidget()->window()) return false;
            QTimer::singleShot(0, this, [this] { performClose(); });
            return false;
        }
        QTimer::singleShot(0, this, [this] { performClose(); });
        return true;
    }
    default:
        return false;
    }
}

}  // namespace pivora
