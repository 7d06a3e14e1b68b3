#include "ui/format/SidebarDeviceList.h"

#include "scene/assembly/SceneCatalogue.h"
#include "scene/assembly/SceneDownloader.h"
#include "scene/devices/Device.h"
#include "ui/format/SidebarControls.h"
#include "ui/shell/ShortcutText.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pivora {

namespace {

constexpr int kPicture = 40;  // the row's picture, points

std::vector<Device::CatalogueScene> catalogueScenes() {
    std::vector<Device::CatalogueScene> scenes;
    for (const auto& entry : sceneCatalogueEntries()) scenes.push_back({entry.name, entry.displayName});
    return scenes;
}

}  // namespace

// ---- SidebarDeviceRow --------------------------------------------------------------------------

SidebarDeviceRow::SidebarDeviceRow(std::shared_ptr<Device> device, const QString& name, std::function<void()> select,
                                   std::function<void()> remove, QWidget* parent)
    : QWidget(parent), m_device(device), m_name(name) {
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(0);

    m_select = new QPushButton(this);
    m_select->setObjectName("selectDevice");
    m_select->setFlat(true);
    m_select->setToolTip("Select " + name);
    m_select->setAccessibleName(name);
    m_select->setCursor(Qt::PointingHandCursor);
    auto* label = new QHBoxLayout(m_select);
    label->setContentsMargins(10, 10, 10, 10);
    label->setSpacing(8);
    m_thumbnail = new QLabel(m_select);
    m_thumbnail->setFixedSize(kPicture, kPicture);
    m_thumbnail->setAlignment(Qt::AlignCenter);
    label->addWidget(m_thumbnail);
    // The whole name, wrapped onto further lines in a narrow sidebar rather than cut.
    m_nameLabel = new QLabel(name, m_select);
    m_nameLabel->setObjectName("deviceName");
    m_nameLabel->setWordWrap(true);
    m_nameLabel->setMinimumWidth(0);
    m_nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(m_nameLabel, 1);
    m_nameLabel->installEventFilter(this);
    m_select->setMinimumHeight(kPicture + 20);
    connect(m_select, &QPushButton::clicked, this, [select] {
        if (select) select();
    });
    row->addWidget(m_select, 1);

    m_delete = new QToolButton(this);
    m_delete->setObjectName("deleteDevice");
    m_delete->setAutoRaise(true);
    m_delete->setIcon(sidebarSymbol("trash"));
    m_delete->setText("Delete " + name);
    m_delete->setToolTip("Delete " + name);
    m_delete->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Hidden, the button has no icon and would size itself to its (invisible) text, taking the
    // width the name needs.
    m_delete->setFixedWidth(28);
    connect(m_delete, &QToolButton::clicked, this, [remove] {
        if (remove) remove();
    });
    row->addWidget(m_delete);
    setHovering(false);
    setEnabled(device && device->isConnected());
    loadThumbnail();
}

void SidebarDeviceRow::setHovering(bool hovering) {
    m_hovering = hovering;
    // The delete button is inert and invisible until the pointer is over its row.
    m_delete->setEnabled(hovering);
    auto* effectless = m_delete;
    effectless->setStyleSheet(hovering ? "" : "QToolButton{color:transparent;background:transparent;border:none;}");
    effectless->setIcon(hovering ? sidebarSymbol("trash") : QIcon());
    update();
}

void SidebarDeviceRow::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QWidget::enterEvent(event);
}

void SidebarDeviceRow::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

void SidebarDeviceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(m_hovering ? 0.1f : 0.05f);
    painter.fillPath(path, fill);
}

void SidebarDeviceRow::showPlaceholderSymbol() {
    auto device = m_device.lock();
    QString symbol = "cube.transparent";
    if (device && device->metadata().propKind)
        symbol = *device->metadata().propKind == ScenePropKind::floor ? "square.3.layers.3d.bottom.filled" : "cube";
    const QIcon icon = sidebarSymbol(symbol);
    m_thumbnail->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(22, 22));
}

bool SidebarDeviceRow::eventFilter(QObject* watched, QEvent* event) {
    // Once the name has its width, the row becomes as tall as the wrapped name needs, never lower
    // than the picture.
    if (watched == m_nameLabel && event->type() == QEvent::Resize) {
        const int width = m_nameLabel->width();
        const int needed = std::max(kPicture, width > 0 ? m_nameLabel->heightForWidth(width) : 0) + 20;
        if (width > 0 && m_select->minimumHeight() != needed) m_select->setMinimumHeight(needed);
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarDeviceRow::loadThumbnail() {
    const quint64 generation = ++m_loadGeneration;
    m_hasImage = false;
    showPlaceholderSymbol();
    auto device = m_device.lock();
    if (!device || device->metadata().propKind) return;
    const auto source = device->resolvedDuplicationSource(catalogueScenes());
    if (!source) return;
    QPointer<SidebarDeviceRow> self = this;
    const std::string name = *source;
    // The downloader reads its cache, the local scenes folder or the network, or draws the picture:
    // never on the main thread.
    SceneDownloader::loadThumbnails({name}, [self, generation](size_t, ImageRef image) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, image, generation] {
                // A row that went away, or a later load for another model, drops this answer.
                if (!self || generation != self->m_loadGeneration) return;
                if (image && !image->isNull()) {
                    const qreal ratio = self->devicePixelRatioF();
                    QPixmap picture = QPixmap::fromImage(image->scaled(QSize(kPicture, kPicture) * ratio, Qt::KeepAspectRatio,
                                                                       Qt::SmoothTransformation));
                    picture.setDevicePixelRatio(ratio);
                    self->m_thumbnail->setPixmap(picture);
                    self->m_hasImage = true;
                }
                emit self->thumbnailLoaded();
            },
            Qt::QueuedConnection);
        return true;
    });
}

// ---- SidebarDeviceList -------------------------------------------------------------------------

SidebarDeviceList::SidebarDeviceList(DeviceAction select, DeviceAction remove, std::function<void()> add,
                                     QWidget* parent)
    : QWidget(parent), m_selectAction(std::move(select)), m_removeAction(std::move(remove)), m_addAction(std::move(add)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    column->addWidget(rows);
    m_add = new QPushButton(sidebarSymbol("plus"), "Add", this);
    m_add->setObjectName("addDevice");
    m_add->setFlat(true);
    m_add->setToolTip(QString::fromStdString(readableShortcuts("Add device ⇧⌘N")));
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setStyleSheet("QPushButton{text-align:left;padding:10px;color:palette(mid);}"
                         "QPushButton:hover{color:palette(window-text);background:rgba(127,127,127,13);border-radius:6px;}");
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (m_addAction) m_addAction();
    });
    column->addWidget(m_add);
}

void SidebarDeviceList::setDevices(const std::vector<std::shared_ptr<Device>>& devices) {
    std::vector<std::string> models;
    for (const auto& device : devices) models.push_back(device->metadata().model.value_or(""));
    bool same = devices.size() == m_shown.size() && models == m_shownModels;
    for (size_t i = 0; same && i < devices.size(); ++i) same = m_shown[i].lock() == devices[i];
    if (same) {
        for (size_t i = 0; i < devices.size(); ++i) m_rows[i]->setEnabled(devices[i]->isConnected());
        return;
    }
    for (auto* row : m_rows) row->deleteLater();
    m_rows.clear();
    m_shown.clear();
    for (const auto& device : devices) {
        std::weak_ptr<Device> weak = device;
        const QString name = QString::fromStdString(device->displayName(devices));
        auto* row = new SidebarDeviceRow(
            device, name,
            [this, weak] {
                if (auto d = weak.lock(); d && m_selectAction) m_selectAction(d);
            },
            [this, weak] {
                if (auto d = weak.lock(); d && m_removeAction) m_removeAction(d);
            },
            this);
        m_rowsLayout->addWidget(row);
        m_rows.push_back(row);
        m_shown.push_back(device);
    }
    m_shownModels = std::move(models);
}

}  // namespace pivora
