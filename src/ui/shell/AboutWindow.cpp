#include "ui/shell/AboutWindow.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/shell/ApplicationMenu.h"
#include "util/SystemInformation.h"

namespace pivora {

namespace {

// The name the system gives itself ("Debian GNU/Linux"), from os-release; "Linux" without one.
std::string systemName() {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("NAME=", 0) != 0) continue;
            std::string value = line.substr(5);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) value = value.substr(1, value.size() - 2);
            if (!value.empty()) return value;
        }
    }
    return "Linux";
}

// The big application icon: the window icon when the desktop gave one, else our own drawn mark.
QPixmap bigAppIcon() {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) return icon.pixmap(100, 100);
    QPixmap pixmap(100, 100);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(4, 4, 92, 92), 22, 22);
    QLinearGradient fill(0, 0, 0, 100);
    fill.setColorAt(0, QColor(92, 110, 255));
    fill.setColorAt(1, QColor(40, 48, 160));
    painter.fillPath(shape, fill);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(56);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, 100, 100), Qt::AlignCenter, "P");
    return pixmap;
}

}  // namespace

std::string AboutWindow::versionText(const std::string& shortVersion) { return "Version " + shortVersion; }

std::string AboutWindow::systemLine(const std::string& name, const std::string& version,
                                    const std::string& graphicsDeviceNames, std::int64_t memoryGiB, int processorCount,
                                    const std::string& model) {
    std::string line = version.empty() ? name : name + " " + version;
    if (!graphicsDeviceNames.empty()) line += "," + graphicsDeviceNames;
    if (memoryGiB > 0) line += "," + std::to_string(memoryGiB) + "Gb";
    line += "," + std::to_string(processorCount) + " cores";
    if (!model.empty()) line += "," + model;
    return line;
}

std::string AboutWindow::distributionVersion(const std::string& pointReleaseText, const std::string& osReleaseText) {
    auto trimmed = [](std::string text) {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
        size_t start = 0;
        while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
        return text.substr(start);
    };
    const std::string point = trimmed(pointReleaseText);
    // Testing and unstable name themselves ("trixie/sid"); only a number is a release.
    if (!point.empty() && std::isdigit(static_cast<unsigned char>(point.front()))) return point;
    std::istringstream lines(osReleaseText);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("VERSION_ID=", 0) != 0) continue;
        std::string value = trimmed(line.substr(11));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

std::string AboutWindow::currentSystemLine() {
    auto readAll = [](const char* file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string osRelease = readAll("/etc/os-release");
    if (osRelease.empty()) osRelease = readAll("/usr/lib/os-release");
    return systemLine(systemName(), distributionVersion(readAll("/etc/debian_version"), osRelease), metalDeviceNames(),
                      installedMemoryGigabytes(), int(std::thread::hardware_concurrency()), cachedHardwareModel());
}

AboutWindow::AboutWindow(const std::string& shortVersion, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("aboutWindow");
    setWindowTitle("About Pivora");
    setFixedSize(500, 340);

    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setObjectName("bigAppIcon");
    icon->setPixmap(bigAppIcon());
    icon->setFixedSize(100, 100);
    icon->setScaledContents(true);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(8, 30 + 8, 8, 8);
    auto* name = new QLabel("Pivora", this);
    name->setObjectName("nameLabel");
    QFont title = name->font();
    title.setPointSizeF(title.pointSizeF() * 2.2);
    title.setBold(true);
    name->setFont(title);
    column->addWidget(name);
    version_ = new QLabel(QString::fromStdString(versionText(shortVersion)), this);
    version_->setObjectName("versionLabel");
    column->addWidget(version_);
    help_ = new QPushButton("Get help", this);
    help_->setObjectName("getHelpButton");
    column->addWidget(help_, 0, Qt::AlignLeft);
    column->addSpacing(30);
    system_ = new QLabel(QString::fromStdString(currentSystemLine()), this);
    system_->setObjectName("systemLabel");
    system_->setWordWrap(true);
    system_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* half = new QGraphicsOpacityEffect(system_);
    half->setOpacity(0.5);
    system_->setGraphicsEffect(half);
    column->addWidget(system_);
    column->addStretch(1);
    row->addLayout(column, 1);
    outer->addLayout(row);
    outer->addStretch(1);

    connect(help_, &QPushButton::clicked, this, [] { WebLink::open(WebLink::Landing::help, "about"); });
}

}  // namespace pivora
