#include "ui/format/ScenePickerSheet.h"

#include "model/catalogue/RecentDeviceScenes.h"
#include "platform/foundation/Log.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/assembly/SceneDownloader.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceDelegate.h"
#include "scene/devices/DeviceReplacement.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/shell/ShellAnalytics.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace pivora {

namespace {

constexpr int sceneNameRole = Qt::UserRole + 1;
constexpr int kPicture = 120;                    // the picture's square, points
constexpr QSize kCell(150, kPicture + 62);       // picture, then up to three lines of name

// A cell of the grid: the scene's picture (a soft box while it loads) and its whole name, wrapped
// below it; only a name longer than three lines ends in an ellipsis.
class SceneCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return kCell; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF cell = QRectF(option.rect).adjusted(3, 3, -3, -3);
        const QPalette& palette = option.palette;
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            QColor fill = palette.color(QPalette::Highlight);
            fill.setAlphaF(option.state & QStyle::State_Selected ? 0.22f : 0.08f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(cell, 8, 8);
        }
        const QRectF picture(cell.center().x() - kPicture / 2.0, cell.top() + 4, kPicture, kPicture);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (icon.isNull()) {
            QColor box = palette.color(QPalette::WindowText);
            box.setAlphaF(0.06f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(box);
            painter->drawRoundedRect(picture.adjusted(10, 10, -10, -10), 10, 10);
        } else {
            icon.paint(painter, picture.toRect(), Qt::AlignCenter);
        }
        const QRectF text(cell.left() + 4, picture.bottom() + 4, cell.width() - 8, cell.bottom() - picture.bottom() - 6);
        painter->setPen(palette.color(option.state & QStyle::State_Selected ? QPalette::Text : QPalette::WindowText));
        painter->setFont(option.font);
        painter->drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                          wrappedName(index.data(Qt::DisplayRole).toString(), option.fontMetrics, text.size()));
        painter->restore();
    }

    // The name as it fits the box: whole when it does, else cut at the last line with an ellipsis.
    static QString wrappedName(const QString& name, const QFontMetrics& metrics, QSizeF box) {
        const QRect bounds(0, 0, int(box.width()), 10000);
        const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
        if (metrics.boundingRect(bounds, flags, name).height() <= box.height()) return name;
        QString cut = name;
        while (cut.size() > 1 && metrics.boundingRect(bounds, flags, cut + QStringLiteral("…")).height() > box.height())
            cut.chop(1);
        return cut.trimmed() + QStringLiteral("…");
    }
};

}  // namespace

ScenePickerSheet::ScenePickerSheet(std::weak_ptr<DeviceDelegate> canvas, std::shared_ptr<Device> replaceDevice, QWidget* parent)
    : QDialog(parent), m_canvas(std::move(canvas)), m_replaceDevice(std::move(replaceDevice)) {
    setObjectName(QStringLiteral("scenePickerSheet"));
    setWindowTitle(title());
    setWindowModality(Qt::WindowModal);
    resize(700, 590);
    showError = [this](const QString& heading, const QString& message) {
        QMessageBox box(QMessageBox::Warning, heading, heading, QMessageBox::Ok, this);
        box.setInformativeText(message);
        box.exec();
    };

    auto* column = new QVBoxLayout(this);
    auto* heading = new QLabel(title(), this);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    heading->setFont(font);
    column->addWidget(heading);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setClearButtonEnabled(true);
    column->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, this, &ScenePickerSheet::filter);
    // Command-F (Ctrl+F here) focuses the search field.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, m_search, [this] { m_search->setFocus(Qt::ShortcutFocusReason); });

    m_grid = new QListWidget(this);
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    m_grid->setIconSize(QSize(kPicture, kPicture));
    m_grid->setGridSize(kCell);
    m_grid->setWordWrap(true);
    m_grid->setTextElideMode(Qt::ElideNone);
    m_grid->setUniformItemSizes(true);
    m_grid->setMouseTracking(true);
    m_grid->setItemDelegate(new SceneCellDelegate(m_grid));
    column->addWidget(m_grid, 1);
    // The scenes used last lead, most recent first; the rest follow in catalogue order.
    auto entries = sceneCatalogueEntries();
    const auto recent = recentDeviceScenes();
    auto rank = [&](const std::string& name) {
        return size_t(std::find(recent.begin(), recent.end(), name) - recent.begin());
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) { return rank(a.name) < rank(b.name); });
    for (const auto& entry : entries) {
        auto* item = new QListWidgetItem(QString::fromStdString(entry.displayName), m_grid);
        item->setData(sceneNameRole, QString::fromStdString(entry.name));
        item->setToolTip(QString::fromStdString(entry.displayName));
    }
    connect(m_grid, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        choose(item->data(sceneNameRole).toString().toStdString());
    });

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_button = new QPushButton(QStringLiteral("Cancel"), this);
    m_button->setAutoDefault(false);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (!m_applying) QDialog::reject();
    });
    row->addWidget(m_button);
    column->addLayout(row);

    // Pictures come from the downloader's cache, the scenes folder, the host or the thumbnail
    // renderer: one worker reads them in grid order and hands each to the cell as it arrives, and
    // stops asking once the sheet is gone.
    std::vector<std::string> names;
    for (int i = 0; i < m_grid->count(); ++i) names.push_back(m_grid->item(i)->data(sceneNameRole).toString().toStdString());
    QPointer<ScenePickerSheet> self = this;
    auto open = m_open;
    SceneDownloader::loadThumbnails(std::move(names), [self, open](size_t i, ImageRef image) {
        if (image && !image->isNull())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, image, i] {
                    if (self && int(i) < self->m_grid->count()) self->m_grid->item(int(i))->setIcon(QIcon(QPixmap::fromImage(*image)));
                },
                Qt::QueuedConnection);
        return bool(*open);
    });
}

ScenePickerSheet::~ScenePickerSheet() { *m_open = false; }

QString ScenePickerSheet::title() const { return m_replaceDevice ? QStringLiteral("Replace with...") : QStringLiteral("Add Device"); }

void ScenePickerSheet::filter(const QString& text) {
    for (int i = 0; i < m_grid->count(); ++i) {
        auto* item = m_grid->item(i);
        item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive));
    }
}

void ScenePickerSheet::setApplying(bool applying) {
    m_applying = applying;
    m_button->setText(applying ? (m_replaceDevice ? QStringLiteral("Replacing…") : QStringLiteral("Adding…"))
                               : QStringLiteral("Cancel"));
    m_button->setEnabled(!applying);
}

void ScenePickerSheet::reject() {
    // No dismissal while a device is being added or replaced.
    if (!m_applying) QDialog::reject();
}

bool ScenePickerSheet::choose(const std::string& sceneName) {
    if (m_applying) return false;
    auto canvas = m_canvas.lock();
    if (!canvas) return false;
    setApplying(true);
    const std::string operation = m_replaceDevice ? "replace" : "add";
    try {
        if (m_replaceDevice) {
            replaceDevice(m_replaceDevice, sceneName, *canvas);
            // The sheet stays open: a further choice replaces the device that now stands there.
            auto state = canvas->documentState();
            auto placed = state ? std::dynamic_pointer_cast<Device>(state->values().selectedDevice) : nullptr;
            if (placed && placed != m_replaceDevice) m_replaceDevice = placed;
        } else {
            canvas->addDeviceScene(sceneName);
            selectLastDevice(*canvas);
        }
    } catch (const std::exception& error) {
        logDebug("multiscene: can't " + operation + ": " + error.what());
        setApplying(false);
        const QString message = QString::fromUtf8(error.what());
        if (showError)
            showError(QString::fromStdString("Couldn’t " + operation + " device"),
                      message.isEmpty() ? QStringLiteral("Please try again.") : message);
        return false;
    }
    recordRecentItem(sceneName);
    ShellAnalytics::track("multiscene_chose_device",
                          {{"device_name", sceneName}, {"download", false}, {"operation", operation}});
    setApplying(false);
    return true;
}

}  // namespace pivora
