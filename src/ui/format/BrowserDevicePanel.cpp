#include "ui/format/BrowserDevicePanel.h"

#include "canvas/operations/BrowserSettingsEdits.h"
#include "canvas/operations/WebsiteCapture.h"
#include "canvas/view/CanvasViewController.h"
#include "document/Shared.h"
#include "platform/foundation/Log.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceWebCapture.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/SidebarControls.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pivora {

// ---- address field ------------------------------------------------------------------------------

BrowserAddressField::BrowserAddressField(QWidget* parent) : QLineEdit(parent) {
    setObjectName("browserAddress");
    setPlaceholderText("Website URL");
    setAccessibleName("Browser address");
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void BrowserAddressField::setBoundText(const QString& value) {
    if (text() != value) setText(value);
}

void BrowserAddressField::endEditing() {
    // Losing focus ends editing, which commits; without focus there is nothing to lose.
    if (hasFocus()) clearFocus();
    else if (commit) commit();
}

void BrowserAddressField::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (isReturn && (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)) {
        endEditing();
        if (capture) capture();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void BrowserAddressField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (commit) commit();
}

// ---- inspector ----------------------------------------------------------------------------------

namespace {

QWidget* switchRow(const QString& label, QCheckBox*& box, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label, row));
    layout->addStretch(1);
    box = new QCheckBox(row);
    box->setAccessibleName(label);
    layout->addWidget(box);
    return row;
}

InspectorField* numberField(const QString& label, double dragMultiplier, double keyMultiplier, int digits,
                            const QString& accessibleName, QWidget* parent) {
    InspectorField::Options options;
    options.dragMultiplier = dragMultiplier;
    options.keyMultiplier = keyMultiplier;
    options.fractionDigits = digits;
    auto* field = new InspectorField(label, options, parent);
    field->setAccessibleName(accessibleName);
    field->spinBox()->setAccessibleName(accessibleName);
    return field;
}

double clampedSide(double value, double fallback) {
    return std::isfinite(value) ? std::clamp(value, 64.0, 16384.0) : fallback;
}

}  // namespace

BrowserDeviceInspector::BrowserDeviceInspector(const std::shared_ptr<Device>& device,
                                               const std::shared_ptr<PivoraState>& state, Section section,
                                               QWidget* parent)
    : QWidget(parent), m_device(device), m_state(state), m_section(section) {
    setObjectName(section == Section::screen ? "browserScreenInspector" : "browserAppearanceInspector");
    m_colorSchemeIsDark = palette().color(QPalette::Window).lightness() < 128;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (section == Section::screen) buildScreenSection();
    else buildAppearanceSection();
    // Appearing loads the stored address; it changes nothing and captures nothing.
    m_deviceID = device ? device->id() : std::string();
    m_address = storedSettings().address;
    m_seenStoredAddress = m_address;
    if (m_addressField) m_addressField->setBoundText(QString::fromStdString(m_address));
    if (device && section == Section::screen) {
        QPointer<BrowserDeviceInspector> self(this);
        m_statusSubscription = device->webCapture().status.sinkChanges([self](const BrowserCaptureStatus&) {
            // Delivered before the value is stored: show it in the next turn.
            if (self) QTimer::singleShot(0, self, [self] {
                if (self) self->showStatus();
            });
        });
    }
    refresh();
}

BrowserDeviceInspector::~BrowserDeviceInspector() {
    // Going away in the middle of a drag commits the draft.
    if (!m_draft) return;
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (device && state) applyBrowserSettings(*state, *m_draft, device->id(), true);
}

void BrowserDeviceInspector::buildScreenSection() {
    auto* column = static_cast<QVBoxLayout*>(layout());
    auto* addressRow = new QHBoxLayout;
    addressRow->setContentsMargins(0, 0, 0, 0);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(2);
    m_addressField = new BrowserAddressField(this);
    m_addressField->commit = [this] { commitAddress(); };
    m_addressField->capture = [this] { captureWithPreset(BrowserCapturePreset::current); };
    connect(m_addressField, &QLineEdit::textEdited, this,
            [this](const QString& text) { setAddress(text.toStdString()); });
    stack->addWidget(m_addressField);
    m_status = new QProgressBar(this);
    m_status->setObjectName("browserCaptureStatus");
    m_status->setFixedHeight(2);
    m_status->setTextVisible(false);
    auto* opacity = new QGraphicsOpacityEffect(m_status);
    opacity->setOpacity(0.55);
    m_status->setGraphicsEffect(opacity);
    // The strip keeps its place when idle, so the field does not move when a capture starts or ends.
    auto policy = m_status->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_status->setSizePolicy(policy);
    stack->addWidget(m_status);
    addressRow->addLayout(stack, 1);

    m_failure = new QToolButton(this);
    m_failure->setObjectName("browserCaptureFailure");
    m_failure->setIcon(sidebarSymbol("exclamationmark.triangle"));
    if (m_failure->icon().isNull()) m_failure->setText("⚠");  // an icon theme without the symbol
    m_failure->setAutoRaise(true);
    m_failure->setAccessibleName("Website capture failed");
    m_failure->setAccessibleDescription("Show error");
    connect(m_failure, &QToolButton::clicked, this, [this] { showCaptureError(); });
    addressRow->addWidget(m_failure);

    m_captureMenu = new QToolButton(this);
    m_captureMenu->setObjectName("browserCaptureMenu");
    m_captureMenu->setIcon(sidebarSymbol("camera"));
    if (m_captureMenu->icon().isNull()) m_captureMenu->setText("Capture");
    m_captureMenu->setAutoRaise(true);
    m_captureMenu->setPopupMode(QToolButton::InstantPopup);
    m_captureMenu->setStyleSheet("QToolButton::menu-indicator { image: none; }");
    m_captureMenu->setToolTip("Capture website");
    m_captureMenu->setAccessibleName("Capture website");
    auto* menu = new QMenu(m_captureMenu);
    for (auto preset : {BrowserCapturePreset::current, BrowserCapturePreset::desktop, BrowserCapturePreset::mobile})
        menu->addAction(QString::fromStdString(rawValue(preset)), this, [this, preset] { captureWithPreset(preset); });
    m_captureMenu->setMenu(menu);
    addressRow->addWidget(m_captureMenu);
    column->addLayout(addressRow);

    m_alert = new QMessageBox(QMessageBox::Warning, "Website Could Not Be Captured", QString(), QMessageBox::Ok, this);
    m_alert->setObjectName("browserCaptureAlert");
    m_alert->setWindowModality(Qt::WindowModal);
    connect(m_alert, &QMessageBox::finished, this, [this] { m_captureError.reset(); });

    column->addWidget(switchRow("Auto Size", m_autoSize, this));
    connect(m_autoSize, &QCheckBox::toggled, this, [this](bool on) { setAutoSize(on); });

    // Grids rather than rows: a narrow sidebar stacks the fields instead of clipping their labels.
    auto* sizes = new InspectorGridView(this);
    m_sizeRow = sizes;
    m_width = numberField("Width", 1, 1, 0, "Browser width", sizes);
    m_height = numberField("Height", 1, 1, 0, "Browser height", sizes);
    sizes->addItem(m_width);
    sizes->addItem(m_height);
    column->addWidget(m_sizeRow);
    for (auto [field, member] : {std::pair{m_width, &BrowserDeviceSettings::width},
                                 std::pair{m_height, &BrowserDeviceSettings::height}}) {
        connect(field, &InspectorField::valueEdited, this, [this, member](double v) { setNumber(member, true, v); });
        connect(field, &InspectorField::dragStarted, this, [this] { beginDraft(); });
        connect(field, &InspectorField::dragEnded, this, [this] { commitDraft(); });
    }

    m_addressTask = new QTimer(this);
    m_addressTask->setSingleShot(true);
    m_addressTask->setInterval(180);
    connect(m_addressTask, &QTimer::timeout, this, [this] { addressTaskFired(); });
}

void BrowserDeviceInspector::buildAppearanceSection() {
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addWidget(switchRow("Dark Mode", m_darkMode, this));
    connect(m_darkMode, &QCheckBox::toggled, this, [this](bool on) { setDarkMode(on); });
    auto* depths = new InspectorGridView(this);
    m_buttonDepth = numberField("Button depth", 0.0225, 0.1, 2, "Browser button depth", depths);
    m_glyphDepth = numberField("Glyph depth", 0.015, 0.1, 2, "Browser glyph depth", depths);
    depths->addItem(m_buttonDepth);
    depths->addItem(m_glyphDepth);
    column->addWidget(depths);
    for (auto [field, member] : {std::pair{m_buttonDepth, &BrowserDeviceSettings::buttonDepth},
                                 std::pair{m_glyphDepth, &BrowserDeviceSettings::glyphDepth}}) {
        connect(field, &InspectorField::valueEdited, this, [this, member](double v) { setNumber(member, false, v); });
        connect(field, &InspectorField::dragStarted, this, [this] { beginDraft(); });
        connect(field, &InspectorField::dragEnded, this, [this] { commitDraft(); });
    }
}

BrowserDeviceSettings BrowserDeviceInspector::storedSettings() const {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state) return {};
    const auto& states = state->values().deviceStates;
    const auto it = states.find(device->id());
    return it != states.end() && it->second.browser ? *it->second.browser : BrowserDeviceSettings{};
}

BrowserDeviceSettings BrowserDeviceInspector::effectiveSettings() const {
    if (m_draft) return *m_draft;
    auto device = m_device.lock();
    return device ? device->browserSettings() : BrowserDeviceSettings{};
}

std::optional<std::string> BrowserDeviceInspector::captureURL(const std::string& address) {
    QString text = QString::fromStdString(address).trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (!text.contains("://")) text.prepend("https://");
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme != "http" && scheme != "https") || url.host().isEmpty()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toStdString();
}

std::optional<std::string> BrowserDeviceInspector::captureURL() const { return captureURL(m_address); }

void BrowserDeviceInspector::setAddress(const std::string& address) {
    m_address = address;
    if (m_addressField) m_addressField->setBoundText(QString::fromStdString(address));
    if (m_captureMenu) m_captureMenu->setEnabled(captureURL().has_value());
    // Restarted by every keystroke: the address is stored 0.18 s after the last one.
    if (m_addressTask) {
        m_taskAddress = m_address;
        m_taskStoredAddress = storedSettings().address;
        m_addressTask->start();
    }
}

void BrowserDeviceInspector::addressTaskFired() {
    if (m_address != m_taskAddress || storedSettings().address != m_taskStoredAddress) return;
    commitAddress();
}

void BrowserDeviceInspector::commitAddress() {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state) return;
    const auto& values = state->values();
    const auto* asState = static_cast<const StateDevice*>(device.get());
    if (std::none_of(values.shownDevices.begin(), values.shownDevices.end(),
                     [&](const auto& shown) { return shown.get() == asState; }))
        return;
    const bool selected = values.selectedDevice.get() == asState;
    if (!selected && !(!values.selectedDevice && values.shownDevices.size() == 1)) return;
    auto settings = storedSettings();
    if (m_address == settings.address) return;
    settings.address = m_address;  // as typed: only the capture normalises it
    apply(settings, false);
}

void BrowserDeviceInspector::apply(const BrowserDeviceSettings& settings, bool recapture) {
    auto device = m_device.lock();
    auto state = m_state.lock();
    if (!device || !state) return;
    applyBrowserSettings(*state, settings, device->id(), recapture);
    refresh();
}

void BrowserDeviceInspector::captureWithPreset(BrowserCapturePreset preset) {
    const auto url = captureURL();
    if (!url) return;
    auto device = m_device.lock();
    auto state = device ? device->documentState() : nullptr;
    auto hub = state ? std::dynamic_pointer_cast<Shared>(state->delegate()) : nullptr;
    auto canvas = hub && hub->windowController() ? CanvasViewController::canvasForShared(*hub) : nullptr;
    if (!canvas) return;
    if (m_draft) {
        const auto draft = *m_draft;
        m_draft.reset();
        apply(draft, true);
    }
    commitAddress();
    Size size;
    if (const auto presetSize = pivora::captureSize(preset)) size = *presetSize;
    else size = device->effectivePrimaryScreenSize().value_or(Size{});
    const auto settings = effectiveSettings();
    const auto sized = applying(settings, preset);
    if (!(sized == settings)) apply(sized, false);
    logDebug("rwod: start");
    auto canvasHub = canvas->shared();
    if (!canvasHub) return;
    auto canvasState = canvasHub->pivoraState();
    if (!canvasState) {
        logDebug("rwod: no rs");
        return;
    }
    startWebsiteCapture(*url, device, size, false, canvasState, true);
    showStatus();
}

void BrowserDeviceInspector::beginDraft() {
    auto device = m_device.lock();
    if (device) m_draft = device->browserSettings();
}

void BrowserDeviceInspector::commitDraft() {
    if (!m_draft) return;
    const auto draft = *m_draft;
    m_draft.reset();
    apply(draft, true);
}

void BrowserDeviceInspector::setNumber(double BrowserDeviceSettings::*member, bool clampsSize, double value) {
    if (!std::isfinite(value)) return;
    auto settings = effectiveSettings();
    settings.*member = value;
    if (clampsSize) {
        settings.width = clampedSide(settings.width, 1440);
        settings.height = clampedSide(settings.height, 808);
    }
    if (m_draft) {
        m_draft = settings;
        auto device = m_device.lock();
        auto state = m_state.lock();
        if (device && state) previewBrowserSettings(*state, settings, device->id());
        refresh();
        return;
    }
    apply(settings, true);
}

void BrowserDeviceInspector::setAutoSize(bool on) {
    auto settings = effectiveSettings();
    settings.autoSize = on;
    apply(settings, true);
}

void BrowserDeviceInspector::setDarkMode(bool on) {
    auto settings = effectiveSettings();
    settings.appearance = on ? DesktopAppearance::dark : DesktopAppearance::light;
    apply(settings, true);
}

bool BrowserDeviceInspector::darkModeShown() const {
    const auto appearance = effectiveSettings().appearance;
    return appearance ? *appearance == DesktopAppearance::dark : m_colorSchemeIsDark;
}

void BrowserDeviceInspector::setColorSchemeIsDark(bool dark) {
    m_colorSchemeIsDark = dark;
    refresh();
}

void BrowserDeviceInspector::showCaptureError() {
    auto device = m_device.lock();
    if (!device) return;
    const auto& status = device->webCapture().status.get();
    if (status.kind != BrowserCaptureStatus::Kind::failed) return;
    m_captureError = status.message;
    m_alert->setText(QString::fromStdString(*m_captureError));
    m_alert->open();
}

void BrowserDeviceInspector::dismissCaptureError() {
    m_captureError.reset();
    if (m_alert) m_alert->hide();
}

void BrowserDeviceInspector::showStatus() {
    if (!m_status) return;
    auto device = m_device.lock();
    const BrowserCaptureStatus status = device ? device->webCapture().status.get() : BrowserCaptureStatus::idle();
    switch (status.kind) {
    case BrowserCaptureStatus::Kind::loading:
        if (status.progress > 0) {
            m_status->setRange(0, 1000);
            m_status->setValue(int(std::lround(status.progress * 1000)));
            m_status->setAccessibleName("Loading website");
        } else {
            m_status->setRange(0, 0);  // indeterminate
            m_status->setAccessibleName("Capturing website");
        }
        m_status->setVisible(true);
        break;
    case BrowserCaptureStatus::Kind::snapshotting:
        m_status->setRange(0, 0);
        m_status->setAccessibleName("Capturing website");
        m_status->setVisible(true);
        break;
    case BrowserCaptureStatus::Kind::idle:
    case BrowserCaptureStatus::Kind::failed:
        m_status->setVisible(false);
        m_status->setAccessibleName(QString());
        break;
    }
    const bool failed = status.kind == BrowserCaptureStatus::Kind::failed;
    m_failure->setVisible(failed);
    m_failure->setToolTip(failed ? QString::fromStdString(status.message) : QString());
}

void BrowserDeviceInspector::refresh() {
    auto device = m_device.lock();
    if (!device) return;
    // Another device, or an address changed elsewhere (undo), replaces the typed text.
    const auto stored = storedSettings().address;
    if (device->id() != m_deviceID || stored != m_seenStoredAddress) {
        if (device->id() != m_deviceID && m_addressTask) m_addressTask->stop();
        m_deviceID = device->id();
        m_seenStoredAddress = stored;
        m_address = stored;
        if (m_addressField) m_addressField->setBoundText(QString::fromStdString(stored));
    }
    const auto settings = effectiveSettings();
    if (m_section == Section::screen) {
        m_captureMenu->setEnabled(captureURL().has_value());
        {
            const QSignalBlocker blocker(m_autoSize);
            m_autoSize->setChecked(settings.autoSize);
        }
        m_sizeRow->setVisible(!settings.autoSize);
        m_width->setValue(settings.width);
        m_height->setValue(settings.height);
        showStatus();
    } else {
        {
            const QSignalBlocker blocker(m_darkMode);
            m_darkMode->setChecked(darkModeShown());
        }
        m_buttonDepth->setValue(settings.buttonDepth);
        m_glyphDepth->setValue(settings.glyphDepth);
    }
}

void BrowserDeviceInspector::hideEvent(QHideEvent* event) {
    // Closing the sidebar in the middle of a drag commits the draft.
    commitDraft();
    QWidget::hideEvent(event);
}

}  // namespace pivora
