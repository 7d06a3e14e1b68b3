#include "app/ToolbarDropdownViewController.h"

#include <algorithm>
#include <stdexcept>

#include <QGuiApplication>
#include <QIcon>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "app/ToolbarDropdownActions.h"
#include "document/NotificationNames.h"
#include "platform/foundation/DispatchQueue.h"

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

}  // namespace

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
    if (sender) popover->move(sender->mapToGlobal(QPoint(0, sender->height())));
    popover->show();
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
    return {item.name, item.moreInfo.value_or("")};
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
            cell->setData(kSectionRole, section);
            cell->setData(kItemRole, index);
        }
    }
    resizeToContent();
}

void ToolbarDropdownViewController::resizeToContent() {
    int content = 2 * list_->frameWidth() + layout()->contentsMargins().top() + layout()->contentsMargins().bottom();
    for (int row = 0; row < list_->count(); ++row) content += list_->sizeHintForRow(row);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    resize(width(), fittedHeight(screen->geometry().height(), content));
}

}  // namespace pivora
