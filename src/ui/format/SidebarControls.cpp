#include "ui/format/SidebarControls.h"

#include "platform/graphics/ColorSpaces.h"
#include "ui/shell/ShortcutText.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QColorDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace pivora {

QIcon sidebarSymbol(const QString& name) {
    // The symbol names of the sidebar mapped to the desktop icon theme's names.
    static const std::map<QString, QString> themeNames{
        {"camera", "camera-photo"},
        {"exclamationmark.triangle", "dialog-warning"},
        {"trash", "edit-delete"},
        {"plus", "list-add"},
        {"doc.on.doc", "edit-copy"},
        {"rectangle.2.swap", "view-refresh"},
        {"chevron.right", "go-next"},
        {"chevron.left", "go-previous"},
        {"chevron.down", "go-down"},
        {"ellipsis", "view-more"},
        {"globe.europe.africa", "applications-internet"},
        {"square.2.layers.3d.bottom.filled", "preferences-desktop-wallpaper"},
        {"ipad", "computer"},
        {"checklist.unchecked", "view-list-details"},
        {"rectangle.on.rectangle", "video-display"},
        {"desktopcomputer", "computer"},
        {"angle", "object-rotate-right"},
        {"paintpalette", "preferences-desktop-color"},
        {"move.3d", "transform-move"},
        {"text.bubble", "insert-text"},
        {"scale.3d", "zoom-fit-best"},
        {"photo", "image-x-generic"},
        {"cube", "package-x-generic"},
        {"cube.transparent", "package-x-generic"},
        {"square.3.layers.3d.bottom.filled", "view-grid"},
    };
    const auto it = themeNames.find(name);
    return QIcon::fromTheme(it == themeNames.end() ? name : it->second);
}

// ---- SidebarLabel ------------------------------------------------------------------------------

SidebarLabel::SidebarLabel(const QString& symbol, const QString& title, bool animatable, QWidget* parent)
    : QWidget(parent), m_animatable(animatable) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(this);
    const QIcon image = sidebarSymbol(symbol);
    if (!image.isNull()) icon->setPixmap(image.pixmap(16, 16));
    icon->setFixedSize(16, 16);
    row->addWidget(icon);
    m_title = new QLabel(title, this);
    QFont font = m_title->font();
    font.setBold(true);
    m_title->setFont(font);
    row->addWidget(m_title);
    if (animatable) {
        // The badge of properties that can be animated on the timeline.
        auto* badge = new QLabel("A", this);
        badge->setObjectName("animatableBadge");
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(14, 14);
        badge->setStyleSheet("background:#74AB59;color:white;border-radius:3px;font-weight:bold;font-size:9px;");
        row->addWidget(badge);
    }
    row->addStretch(1);
}

QString SidebarLabel::title() const { return m_title->text(); }

// ---- ChevronSidebarView ------------------------------------------------------------------------

ChevronSidebarView::ChevronSidebarView(QWidget* label, std::function<bool()> isShown,
                                       std::function<void(bool)> setShown, int contentBottomInset, bool hideDivider,
                                       QWidget* parent)
    : QWidget(parent), m_isShown(std::move(isShown)), m_setShown(std::move(setShown)), m_label(label) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* headerRow = new QWidget(this);
    auto* header = new QHBoxLayout(headerRow);
    header->setContentsMargins(0, 8, 0, 8);
    header->setSpacing(4);
    label->setParent(headerRow);
    header->addWidget(label, 1);
    m_header = new QToolButton(headerRow);
    m_header->setObjectName("chevron");
    m_header->setAutoRaise(true);
    m_header->setCheckable(true);
    header->addWidget(m_header);
    column->addWidget(headerRow);
    // The whole header row opens and closes the section.
    headerRow->setCursor(Qt::PointingHandCursor);
    headerRow->installEventFilter(this);
    connect(m_header, &QToolButton::clicked, this, [this] { toggle(); });

    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, contentBottomInset);
    column->addWidget(m_body);
    if (!hideDivider) {
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        column->addWidget(divider);
    }
    refresh();
}

void ChevronSidebarView::setContentFactory(std::function<QWidget*()> factory) {
    m_factory = std::move(factory);
    refresh();
}

bool ChevronSidebarView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched == m_header->parent()) {
        toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool ChevronSidebarView::isExpanded() const { return m_isShown && m_isShown(); }

void ChevronSidebarView::setExpanded(bool expanded) {
    if (m_setShown) m_setShown(expanded);
    refresh();
}

void ChevronSidebarView::buildContent() {
    if (m_content || !m_factory) return;
    m_content = m_factory();
    if (m_content) m_bodyLayout->addWidget(m_content);
}

void ChevronSidebarView::refresh() {
    const bool open = isExpanded();
    if (open) buildContent();
    m_body->setVisible(open);
    m_header->setChecked(open);
    m_header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
}

// ---- SidebarNavigationHeader -------------------------------------------------------------------

SidebarNavigationHeader::SidebarNavigationHeader(const QString& title, std::function<void()> back, QWidget* trailing,
                                                 QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 10);
    m_back = new QToolButton(this);
    m_back->setObjectName("backButton");
    m_back->setAutoRaise(true);
    m_back->setArrowType(Qt::LeftArrow);
    m_back->setToolTip("Back");
    connect(m_back, &QToolButton::clicked, this, [back] {
        if (back) back();
    });
    row->addWidget(m_back);
    m_title = new QLabel(title, this);
    m_title->setObjectName("pageTitle");
    QFont font = m_title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.15);
    m_title->setFont(font);
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(m_title, 1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing);
    }
}

QString SidebarNavigationHeader::title() const { return m_title->text(); }

// ---- Action buttons ----------------------------------------------------------------------------

SidebarActionButton::SidebarActionButton(const QString& title, const QString& symbol, const QString& shortcutText,
                                         const QString& help, Role role, QWidget* parent)
    : QPushButton(parent), m_title(title) {
    const QString keys = QString::fromStdString(readableShortcuts(shortcutText.toStdString()));
    setText(keys.isEmpty() ? title : title + "    " + keys);
    setIcon(sidebarSymbol(symbol));
    setToolTip(QString::fromStdString(readableShortcuts(help.toStdString())));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(role == Role::destructive ? "QPushButton{text-align:left;padding:6px 10px;color:#d0473b;}"
                                            : "QPushButton{text-align:left;padding:6px 10px;}");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

SidebarActionButton* makeSidebarDeleteButton(const QString& title, QWidget* parent) {
    return new SidebarActionButton(title, "trash", "⌫", "Delete ⌫", SidebarActionButton::Role::destructive, parent);
}

// ---- wheel guard -------------------------------------------------------------------------------

namespace {

class UnfocusedWheelGuard final : public QObject {
public:
    explicit UnfocusedWheelGuard(QWidget* root) : QObject(root), m_root(root) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::Wheel && type != QEvent::Polish) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !guarded(widget) || !m_root || !m_root->isAncestorOf(widget)) return false;
        if (type == QEvent::Polish) {
            // The wheel would otherwise hand such a control the focus before it turns it.
            if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (widget->hasFocus()) return false;
        // The control does not take it. A forwarded event does not travel up by itself, so the
        // scrolling view it stands in gets it directly.
        event->ignore();
        for (QWidget* above = widget->parentWidget(); above; above = above->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(above)) {
                QCoreApplication::sendEvent(area->viewport(), event);
                break;
            }
        return true;
    }

private:
    static bool guarded(const QWidget* widget) {
        if (qobject_cast<const QScrollBar*>(widget)) return false;
        return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
               qobject_cast<const QAbstractSlider*>(widget);
    }
    QPointer<QWidget> m_root;
};

}  // namespace

void scrollOverUnfocusedControls(QWidget* root) {
    if (root) new UnfocusedWheelGuard(root);
}

// ---- SidebarPopupButton ------------------------------------------------------------------------

SidebarPopupButton::SidebarPopupButton(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (m_updating || index < 0) return;
        emit valueChosen(itemData(index));
    });
}

void SidebarPopupButton::setOptions(const std::vector<Option>& options) {
    m_updating = true;
    const QVariant current = currentValue();
    clear();
    auto* items = qobject_cast<QStandardItemModel*>(model());
    for (const auto& option : options) {
        addItem(option.title, option.value);
        if (!option.enabled && items) {
            auto* item = items->item(count() - 1);
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        }
    }
    setCurrentIndex(findData(current));
    m_updating = false;
}

void SidebarPopupButton::setCurrentValue(const QVariant& value) {
    m_updating = true;
    setCurrentIndex(findData(value));
    m_updating = false;
}

QVariant SidebarPopupButton::currentValue() const { return currentIndex() < 0 ? QVariant() : itemData(currentIndex()); }

bool SidebarPopupButton::choose(const QVariant& value) {
    const int index = findData(value);
    if (index < 0) return false;
    auto* items = qobject_cast<QStandardItemModel*>(model());
    if (items && !(items->item(index)->flags() & Qt::ItemIsEnabled)) return false;
    setCurrentIndex(index);
    emit activated(index);
    return true;
}

// ---- ColorWell ---------------------------------------------------------------------------------

ColorWell::ColorWell(QWidget* parent) : QToolButton(parent) {
    setFixedSize(70, 22);
    setPopupMode(QToolButton::InstantPopup);
    setMenu(new QMenu(this));
    rebuildMenu();
}

void ColorWell::setColor(std::optional<Color> color) {
    if (m_color == color) return;
    m_color = std::move(color);
    update();
}

void ColorWell::setPresets(const ColorPickerPresets& presets) {
    if (m_presets == presets) return;
    m_presets = presets;
    rebuildMenu();
}

void ColorWell::chooseColor(const Color& color) {
    setColor(color);
    emit colorChosen(color);
}

void ColorWell::rebuildMenu() {
    QMenu* presetsMenu = menu();
    presetsMenu->clear();
    for (const auto& category : m_presets.categories) {
        presetsMenu->addSection(QString::fromStdString(category.name));
        for (const auto& color : category.colors) {
            QPixmap swatch(14, 14);
            swatch.fill(toQColor(color));
            const auto name = m_presets.displayName(color);
            const QString title =
                name ? QString::fromStdString(*name) : toQColor(color).name(QColor::HexRgb).toUpper();
            presetsMenu->addAction(QIcon(swatch), title, this, [this, color] { chooseColor(color); });
        }
    }
    presetsMenu->addSeparator();
    presetsMenu->addAction("Other Color…", this, [this] { showPicker(); });
}

void ColorWell::showPicker() {
    auto* dialog = new QColorDialog(m_color ? toQColor(*m_color) : QColor(Qt::white), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::ShowAlphaChannel, m_allowsTransparency);
    dialog->setOption(QColorDialog::DontUseNativeDialog, true);
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& picked) {
        if (picked.isValid()) chooseColor(fromQColor(picked));
    });
    dialog->open();
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(frame, 5, 5);
    if (!m_color || m_color->alpha <= 0) {
        // Clear: a white swatch crossed by a red line.
        painter.fillPath(path, Qt::white);
        painter.setPen(QPen(QColor(220, 60, 50), 1.5));
        painter.drawLine(frame.bottomLeft(), frame.topRight());
    } else {
        painter.fillPath(path, toQColor(*m_color));
    }
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(path);
}

}  // namespace pivora
