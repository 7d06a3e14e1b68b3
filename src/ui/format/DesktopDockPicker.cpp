#include "ui/format/DesktopDockPicker.h"

#include "platform/foundation/Uuid.h"
#include "ui/format/DesktopDockIconList.h"
#include "util/TextFormatting.h"

#include <QBuffer>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pivora {

namespace {

constexpr int kIconPixels = 512;

std::vector<std::string> cleanedDock(const DesktopScreenSettings& s) {
    return validDockIcons(s.dockIcons, s.customDockIcons);
}

QPixmap pictureOf(const std::string& name, const std::map<std::string, DesktopDockCustomIcon>& custom, int points) {
    const QImage image = dockIconImage(name, custom, points * 2);
    if (image.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(image.scaled(points * 2, points * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(2);
    return pixmap;
}

}  // namespace

DockIconImport importDockIconFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return {std::nullopt, QString("The file “%1” couldn’t be opened because there is no such file.").arg(info.fileName())};
    QImage picture;
    if (!info.isDir()) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        picture = reader.read();
    }
    // Anything without a readable picture (a folder, an app, a document) shows its file icon.
    if (picture.isNull()) picture = QFileIconProvider().icon(info).pixmap(kIconPixels, kIconPixels).toImage();
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return {std::nullopt, "The Dock icon could not be rendered."};
    QImage canvas(kIconPixels, kIconPixels, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const double scale = std::min(double(kIconPixels) / picture.width(), double(kIconPixels) / picture.height());
        const QSizeF size(picture.width() * scale, picture.height() * scale);
        painter.drawImage(QRectF(QPointF((kIconPixels - size.width()) / 2, (kIconPixels - size.height()) / 2), size),
                          picture);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!canvas.save(&buffer, "PNG") || png.isEmpty()) return {std::nullopt, "The Dock icon could not be rendered."};
    return {DesktopDockCustomIcon{info.fileName().toStdString(), std::vector<std::uint8_t>(png.begin(), png.end())}, {}};
}

// ---- DesktopDockEditor ---------------------------------------------------------------------------

DesktopDockEditor::DesktopDockEditor(Binding<DesktopScreenSettings> settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)) {
    setObjectName("dockEditor");
    auto* column = new QVBoxLayout(this);
    auto* group = new QGroupBox("Dock Icons", this);
    auto* inner = new QVBoxLayout(group);
    inner->setSpacing(0);
    DesktopDockIconList::Handlers handlers;
    handlers.onReorder = [this](std::vector<std::string> order) { replaceDockOrder(order); };
    handlers.onDelete = [this] { removeSelectedIcons(); };
    m_list = new DesktopDockIconList(
        Binding<std::set<std::string>>{[this] { return m_selection; },
                                       [this](const std::set<std::string>& s) { setSelection(s); }},
        std::move(handlers), group);
    m_list->setFixedHeight(272);
    inner->addWidget(m_list);
    auto* divider = new QFrame(group);
    divider->setFrameShape(QFrame::HLine);
    inner->addWidget(divider);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    m_add = new QToolButton(group);
    m_add->setObjectName("addDockIcons");
    m_add->setText("+");
    m_add->setToolTip("Add Dock icons");
    m_add->setAccessibleName("Add Dock icons");
    connect(m_add, &QToolButton::clicked, this, [this] { showAddIcons(); });
    m_remove = new QToolButton(group);
    m_remove->setObjectName("removeDockIcons");
    m_remove->setText("−");
    m_remove->setToolTip("Remove selected Dock icons");
    m_remove->setAccessibleName("Remove selected Dock icons");
    connect(m_remove, &QToolButton::clicked, this, [this] { removeSelectedIcons(); });
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    inner->addLayout(buttons);
    column->addWidget(group);
    auto* restore = new QPushButton("Restore Fresh Mac", this);
    restore->setObjectName("restoreDock");
    connect(restore, &QPushButton::clicked, this, [this] { restoreFreshDock(); });
    column->addWidget(restore, 0, Qt::AlignLeft);
    refresh();
}

std::vector<std::string> DesktopDockEditor::dock() const { return cleanedDock(m_settings()); }

void DesktopDockEditor::refresh() {
    const auto s = m_settings();
    const auto icons = cleanedDock(s);
    // Names that left the dock (here or elsewhere) leave the selection.
    std::set<std::string> kept;
    for (const auto& name : icons)
        if (m_selection.count(name)) kept.insert(name);
    m_selection = kept;
    m_list->showIcons(icons, s.customDockIcons);
    m_remove->setEnabled(!m_selection.empty());
}

void DesktopDockEditor::setSelection(const std::set<std::string>& selection) {
    m_selection = selection;
    m_remove->setEnabled(!m_selection.empty());
}

void DesktopDockEditor::replaceDockOrder(const std::vector<std::string>& order) {
    auto s = m_settings();
    s.dockIcons = order;
    m_settings.write(s);
    refresh();
}

void DesktopDockEditor::removeSelectedIcons() {
    auto s = m_settings();
    const auto icons = cleanedDock(s);
    const auto first = std::find_if(icons.begin(), icons.end(), [&](const std::string& n) { return m_selection.count(n) > 0; });
    if (first == icons.end()) return;
    const auto index = std::size_t(first - icons.begin());
    std::vector<std::string> remaining;
    for (const auto& name : icons)
        if (!m_selection.count(name)) remaining.push_back(name);
    s.dockIcons = remaining;
    m_selection = remaining.empty() ? std::set<std::string>{}
                                    : std::set<std::string>{remaining[std::min(index, remaining.size() - 1)]};
    m_settings.write(s);
    refresh();
}

void DesktopDockEditor::restoreFreshDock() {
    auto s = m_settings();
    s.dockIcons = DesktopScreenSettings::defaultDockIcons();
    m_selection.clear();
    m_settings.write(s);
    refresh();
}

std::vector<std::string> DesktopDockEditor::availableIcons() const {
    const auto s = m_settings();
    std::vector<std::string> names = DesktopScreenSettings::defaultDockIcons();
    std::vector<std::string> custom;
    for (const auto& [key, icon] : s.customDockIcons) custom.push_back(key);
    std::stable_sort(custom.begin(), custom.end(), [&](const std::string& a, const std::string& b) {
        const int order = fileBrowserCompare(s.customDockIcons.at(a).name, s.customDockIcons.at(b).name);
        return order != 0 ? order < 0 : a < b;
    });
    names.insert(names.end(), custom.begin(), custom.end());
    const auto icons = cleanedDock(s);
    std::erase_if(names, [&](const std::string& n) { return std::find(icons.begin(), icons.end(), n) != icons.end(); });
    return names;
}

void DesktopDockEditor::addIcons(const std::vector<std::string>& names) {
    auto s = m_settings();
    auto icons = cleanedDock(s);
    icons.insert(icons.end(), names.begin(), names.end());
    s.dockIcons = validDockIcons(icons, s.customDockIcons);
    m_selection = std::set<std::string>(names.begin(), names.end());
    m_settings.write(s);
    if (m_sheet) m_sheet->close();
    refresh();
}

void DesktopDockEditor::importCustomIcon(const DesktopDockCustomIcon& icon) {
    auto s = m_settings();
    std::string key = "custom-" + QString::fromStdString(Uuid::random().uuidString()).toUpper().toStdString();
    auto icons = cleanedDock(s);
    icons.push_back(key);
    s.customDockIcons.insert_or_assign(key, icon);
    s.dockIcons = icons;
    m_selection = {key};
    m_settings.write(s);
    if (m_sheet) m_sheet->close();
    refresh();
}

void DesktopDockEditor::showAddIcons() {
    if (m_sheet) m_sheet->deleteLater();
    m_sheet = new DesktopDockAddIcons(
        availableIcons(), m_settings().customDockIcons, [this](std::vector<std::string> names) { addIcons(names); },
        [this](DesktopDockCustomIcon icon) { importCustomIcon(icon); }, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_sheet, &QObject::destroyed, this, [this, sheet = m_sheet] {
        if (m_sheet == sheet) m_sheet = nullptr;
    });
    m_sheet->setWindowModality(Qt::WindowModal);
    m_sheet->show();
}

// ---- DesktopDockAddIcons -------------------------------------------------------------------------

DesktopDockAddIcons::DesktopDockAddIcons(std::vector<std::string> available,
                                         std::map<std::string, DesktopDockCustomIcon> customIcons,
                                         std::function<void(std::vector<std::string>)> onAdd,
                                         std::function<void(DesktopDockCustomIcon)> onImport, QWidget* parent)
    : QDialog(parent), m_available(std::move(available)), m_onAdd(std::move(onAdd)), m_onImport(std::move(onImport)) {
    setObjectName("addDockIcons");
    setWindowTitle("Add Dock Icons");
    auto* column = new QVBoxLayout(this);
    auto* heading = new QLabel("Add Dock Icons", this);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    column->addWidget(heading);
    auto* search = new QLineEdit(this);
    search->setObjectName("dockIconSearch");
    search->setPlaceholderText("Search icons");
    column->addWidget(search);
    DesktopDockIconList::Handlers handlers;
    handlers.onActivate = [this](const std::string& name) {
        if (m_onAdd) m_onAdd({name});
    };
    m_list = new DesktopDockIconList(
        Binding<std::set<std::string>>{[this] { return m_selection; },
                                       [this](const std::set<std::string>& s) {
                                           m_selection = s;
                                           m_addButton->setEnabled(!m_selection.empty());
                                       }},
        std::move(handlers), this);
    m_list->setMinimumHeight(300);
    column->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    auto* browse = new QPushButton("Browse…", this);
    browse->setObjectName("browseDockIcon");
    browse->setToolTip("Use an image's contents, or the file icon of any other file or app");
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, "Add Dock Icon");
        if (!path.isEmpty() && !importFile(path)) QMessageBox::warning(this, "Dock Icon Could Not Be Added", m_importError);
    });
    buttons->addWidget(browse);
    buttons->addStretch(1);
    auto* cancel = new QPushButton("Cancel", this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_addButton = new QPushButton("Add", this);
    m_addButton->setObjectName("addSelectedDockIcons");
    m_addButton->setDefault(true);
    m_addButton->setEnabled(false);
    connect(m_addButton, &QPushButton::clicked, this, [this] { addSelected(); });
    buttons->addWidget(cancel);
    buttons->addWidget(m_addButton);
    column->addLayout(buttons);
    auto filter = [this, customIcons](const QString& text) {
        std::vector<std::string> shown;
        for (const auto& name : m_available)
            if (text.trimmed().isEmpty() ||
                QString::fromStdString(dockIconDisplayName(name, customIcons)).contains(text.trimmed(), Qt::CaseInsensitive))
                shown.push_back(name);
        // Hidden names leave the selection.
        std::set<std::string> kept;
        for (const auto& name : shown)
            if (m_selection.count(name)) kept.insert(name);
        m_selection = kept;
        m_addButton->setEnabled(!m_selection.empty());
        m_list->showIcons(shown, customIcons);
    };
    connect(search, &QLineEdit::textChanged, this, filter);
    filter(QString());
}

void DesktopDockAddIcons::addSelected() {
    std::vector<std::string> names;
    for (const auto& name : m_list->rows())
        if (m_selection.count(name)) names.push_back(name);
    if (names.empty() || !m_onAdd) return;
    m_onAdd(names);
}

bool DesktopDockAddIcons::importFile(const QString& path) {
    const auto made = importDockIconFile(path);
    if (!made.icon) {
        m_importError = made.error;
        return false;
    }
    m_importError.clear();
    if (m_onImport) m_onImport(*made.icon);
    return true;
}

// ---- DesktopDockPicker ---------------------------------------------------------------------------

DesktopDockPicker::DesktopDockPicker(Binding<DesktopScreenSettings> settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)) {
    setObjectName("desktopDockPicker");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(this);
    m_button->setObjectName("dockButton");
    m_button->setToolTip("Choose Dock Icons");
    m_button->setAccessibleName("Choose Dock Icons");
    m_button->setMinimumHeight(30);
    auto* label = new QHBoxLayout(m_button);
    label->setContentsMargins(6, 2, 6, 2);
    label->setSpacing(2);
    for (auto*& picture : m_pictures) {
        picture = new QLabel(m_button);
        picture->setFixedSize(20, 20);
        label->addWidget(picture);
    }
    m_summary = new QLabel(m_button);
    m_summary->setEnabled(false);
    label->addWidget(m_summary);
    label->addStretch(1);
    label->addWidget(new QLabel("▾", m_button));
    connect(m_button, &QPushButton::clicked, this, [this] { setPresented(!isPresented()); });
    row->addWidget(m_button);

    m_popover = new QFrame(this, Qt::Popup);
    m_popover->setObjectName("dockPopover");
    m_popover->setFrameShape(QFrame::StyledPanel);
    m_popover->setFixedWidth(360);
    auto* popoverColumn = new QVBoxLayout(m_popover);
    m_editor = new DesktopDockEditor(m_settings, m_popover);
    popoverColumn->addWidget(m_editor);
    refresh();
}

void DesktopDockPicker::refresh() {
    const auto s = m_settings();
    const auto icons = cleanedDock(s);
    for (std::size_t i = 0; i < 4; ++i) {
        m_pictures[i]->setVisible(i < icons.size());
        m_pictures[i]->setPixmap(i < icons.size() ? pictureOf(icons[i], s.customDockIcons, 20) : QPixmap());
    }
    m_summary->setText(summaryText());
    m_summary->setVisible(!m_summary->text().isEmpty());
    m_editor->refresh();
}

QString DesktopDockPicker::summaryText() const {
    const auto count = cleanedDock(m_settings()).size();
    if (count == 0) return "No icons";
    return count >= 5 ? QString("+%1").arg(count - 4) : QString();
}

int DesktopDockPicker::summaryPictureCount() const {
    return int(std::min<std::size_t>(4, cleanedDock(m_settings()).size()));
}

void DesktopDockPicker::setPresented(bool presented) {
    if (presented == isPresented()) return;
    if (presented) {
        m_editor->refresh();
        m_popover->adjustSize();
        m_popover->move(m_button->mapToGlobal(QPoint(0, m_button->height())));
        m_popover->show();
    } else {
        m_popover->hide();
    }
}

bool DesktopDockPicker::isPresented() const { return m_popover->isVisible(); }

}  // namespace pivora
