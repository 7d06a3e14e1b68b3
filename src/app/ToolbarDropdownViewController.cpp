#include "app/ToolbarDropdownViewController.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <QGuiApplication>
#include <QIcon>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>

#include "app/ToolbarDropdownActions.h"
#include "document/NotificationNames.h"
#include "platform/foundation/DispatchQueue.h"
#include "ui/shell/PopoverPlacement.h"
#include "ui/shell/ShortcutText.h"

namespace pivora {

namespace {

constexpr int kSectionRole = Qt::UserRole + 1;
constexpr int kItemRole = Qt::UserRole + 2;

QIcon iconFor(const ToolbarDropdownItem& item) {
    if (item.filetype) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile("file." + QString::fromStdString(*item.filetype),
                                                                QMimeDatabase::MatchExtension);
        QIcon icon = QIcon::fromTheme(type.iconName());
        return icon.isNull() ? QIcon::fromTheme(type.genericIconName()) : icon;
    }
    return QIcon::fromTheme(QString::fromStdString(item.iconImageName()));
}

constexpr int kTitleRole = Qt::UserRole + 3;
constexpr int kHelpRole = Qt::UserRole + 4;

// An entry: its icon, its title, and below the title its help line in a smaller, quieter font, each
// on its own line and wrapped to the list's width, so that neither is drawn over the other.
class EntryDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kPadding = 6;
    static constexpr int kIcon = 32;

    static QFont helpFont(const QFont& base) {
        QFont font = base;
        font.setPointSizeF(base.pointSizeF() * 0.85);
        return font;
    }

    // The rectangles of the title and the help line inside an entry of the given width.
    static std::pair<QRect, QRect> textRects(const QStyleOptionViewItem& option, const QModelIndex& index, int width) {
        const int left = kPadding + kIcon + kPadding;
        const int textWidth = std::max(40, width - left - kPadding);
        const QFontMetrics title(option.font);
        const QFontMetrics help(helpFont(option.font));
        const QRect titleRect = title.boundingRect(QRect(left, kPadding, textWidth, 10000), Qt::TextWordWrap,
                                                   index.data(kTitleRole).toString());
        const QRect helpRect = help.boundingRect(QRect(left, titleRect.bottom() + 3, textWidth, 10000), Qt::TextWordWrap,
                                                 index.data(kHelpRole).toString());
        return {titleRect, helpRect};
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!index.data(kTitleRole).isValid()) return QStyledItemDelegate::sizeHint(option, index);
        const int width = option.rect.width() > 0 ? option.rect.width() : 320;
        const auto [title, help] = textRects(option, index, width);
        const int height = std::max(kIcon + 2 * kPadding, help.bottom() + kPadding);
        return {width, height};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!index.data(kTitleRole).isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        painter->save();
        painter->translate(option.rect.topLeft());
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        icon.paint(painter, QRect(kPadding, kPadding, kIcon, kIcon));
        const auto [title, help] = textRects(option, index, option.rect.width());
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorRole text = selected ? QPalette::HighlightedText : QPalette::Text;
        painter->setPen(option.palette.color(text));
        painter->setFont(option.font);
        painter->drawText(title, Qt::TextWordWrap, index.data(kTitleRole).toString());
        QColor quiet = option.palette.color(text);
        if (!selected) quiet.setAlphaF(0.65);
        painter->setPen(quiet);
        painter->setFont(helpFont(option.font));
        painter->drawText(help, Qt::TextWordWrap, index.data(kHelpRole).toString());
        painter->restore();
    }
};

}  // namespace

std::pair<QRect, QRect> ToolbarDropdownViewController::entryTextRects(int row) const {
    QStyleOptionViewItem option;
    option.initFrom(list_);
    option.font = list_->font();
    const QModelIndex index = list_->model()->index(row, 0);
    return EntryDelegate::textRects(option, index, list_->viewport()->width());
}

ToolbarDropdownViewController::ToolbarDropdownViewController(ToolbarDropdownButton representedButton, QWidget* parent)
    : QFrame(parent, Qt::Popup),
      representedButton_(representedButton),
      items_(ToolbarDropdownItem::items(representedButton)),
      sections_(toolbarDropdownSections(representedButton)) {
    setObjectName("toolbarDropDown");
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    list_ = new QListWidget(this);
    list_->setObjectName("toolbarDropdownList");
    list_->setIconSize(QSize(32, 32));
    list_->setWordWrap(true);
    list_->setMinimumWidth(320);
    list_->setItemDelegate(new EntryDelegate(list_));
    layout->addWidget(list_);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* cell) {
        const QVariant section = cell->data(kSectionRole);
        const QVariant item = cell->data(kItemRole);
        if (section.isValid() && item.isValid()) selectItem(section.toInt(), item.toInt());
    });

    // The device entries name the phone that is plugged in; the notifications may come from any
    // thread, the list is rebuilt on the main queue.
    QPointer<ToolbarDropdownViewController> self = this;
    auto reload = [self](const Notification&) {
        DispatchQueue::main().async([self] {
            if (self) self->reloadData();
        });
    };
    auto center = NotificationCenter::defaultCenter();
    captureObservers_.observe(center, NotificationName::captureDeviceDisconnected, reload);
    captureObservers_.observe(center, NotificationName::captureDeviceConnected, reload);
    reloadData();
}

ToolbarDropdownViewController::~ToolbarDropdownViewController() = default;

ToolbarDropdownViewController* ToolbarDropdownViewController::present(QWidget* sender, int tag, Delegate delegate) {
    const auto button = tag != 0 ? ToolbarDropdownButton::exporter : ToolbarDropdownButton::importer;
    auto* popover = new ToolbarDropdownViewController(button, sender ? sender->window() : nullptr);
    popover->setDelegate(std::move(delegate));
    if (sender) {
        popover->adjustSize();
        popover->move(popoverOriginBelow(sender, popover->size()));
    }
    popover->show();
    // Shown, it has its frame: place it again with it.
    if (sender) popover->move(popoverOriginBelow(sender, popover->frameGeometry().size()));
    return popover;
}

std::vector<ToolbarDropdownItem> ToolbarDropdownViewController::itemsInSection(int section) const {
    if (section < 0 || size_t(section) >= sections_.size()) {
        throw std::out_of_range("The toolbar dropdown has no section " + std::to_string(section) + ".");
    }
    std::vector<ToolbarDropdownItem> result;
    for (const auto& item : items_) {
        if (item.section == sections_[size_t(section)]) result.push_back(item);
    }
    return result;
}

ToolbarDropdownViewController::ItemText ToolbarDropdownViewController::itemText(
    const ToolbarDropdownItem& item, const std::optional<std::string>& connectedDevice) {
    if (connectedDevice && item.action == ToolbarDropdownItemAction::iosRecording) {
        return {"Record iOS device for videos", *connectedDevice};
    }
    if (connectedDevice && item.action == ToolbarDropdownItemAction::iosMirroring) {
        return {"Mirror iOS device for screenshots", *connectedDevice};
    }
    return {item.name, readableShortcuts(item.moreInfo.value_or(""))};
}

int ToolbarDropdownViewController::fittedHeight(int screenHeight, int contentHeight) {
    return std::min(int(0.8 * screenHeight), contentHeight);
}

void ToolbarDropdownViewController::selectItem(int section, int item) {
    const auto entries = itemsInSection(section);
    if (item >= 0 && size_t(item) < entries.size() && delegate_) delegate_(entries[size_t(item)].action);
    close();
}

void ToolbarDropdownViewController::reloadData() {
    list_->clear();
    const auto device = connectedCaptureDeviceName();
    for (int section = 0; section < numberOfSections(); ++section) {
        auto* header = new QListWidgetItem(QString::fromStdString(rawValue(sections_[size_t(section)])), list_);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        header->setFlags(Qt::ItemIsEnabled);
        const auto entries = itemsInSection(section);
        for (int index = 0; index < int(entries.size()); ++index) {
            const auto text = itemText(entries[size_t(index)], device);
            auto* cell = new QListWidgetItem(iconFor(entries[size_t(index)]),
                                             QString::fromStdString(text.title + "\n" + text.help), list_);
            cell->setData(kTitleRole, QString::fromStdString(text.title));
            cell->setData(kHelpRole, QString::fromStdString(text.help));
            cell->setData(kSectionRole, section);
            cell->setData(kItemRole, index);
        }
    }
    resizeToContent();
}

void ToolbarDropdownViewController::resizeToContent() {
    int content = 2 * frameWidth() + 2 * list_->frameWidth() + layout()->contentsMargins().top() +
                  layout()->contentsMargins().bottom();
    for (int row = 0; row < list_->count(); ++row) content += list_->sizeHintForRow(row);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    resize(width(), fittedHeight(screen->geometry().height(), content));
}

}  // namespace pivora
