#include "ui/editors/MaterialContentsEditor.h"

#include "ui/editors/DesktopImageEditor.h"
#include "ui/editors/DesktopImageLibrary.h"

#include "scene/devices/ScreenMediaFiles.h"
#include "model/materials/ColorEasing.h"
#include "model/materials/GradientLayerPreset.h"
#include "ui/lighting/EnvironmentPresetEditor.h"
#include "ui/lighting/GradientPresetEditor.h"
#include "ui/lighting/SkyEditor.h"
#include "platform/graphics/ImageIO.h"
#include "ui/shell/ShellAnalytics.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace pivora {

// ---- ImageWell ---------------------------------------------------------------------------------

ImageWell::ImageWell(QWidget* parent) : QFrame(parent) {
    setObjectName("imageWell");
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_preview = new QLabel(this);
    m_preview->setFixedSize(80, 56);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet("background:rgba(127,127,127,30);border-radius:6px;");
    row->addWidget(m_preview);
    m_choose = new QPushButton("Choose…", this);
    row->addWidget(m_choose);
    row->addStretch(1);
    connect(m_choose, &QPushButton::clicked, this, [this] {
        auto* panel = new QFileDialog(window(), "Choose Image");
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setFileMode(QFileDialog::ExistingFile);
        panel->setNameFilters({"Images (*.png *.jpg *.jpeg *.tif *.tiff *.webp *.gif *.bmp *.avif *.hdr *.exr)"});
        QPointer<ImageWell> self = this;
        connect(panel, &QFileDialog::fileSelected, this, [self](const QString& file) {
            if (!self) return;
            QImage image;
            try {
                image = readImageFile(file.toStdString());
            } catch (const std::exception&) {
                image = QImage();
            }
            if (image.isNull()) QApplication::beep();
            else self->acceptImage(image);
        });
        panel->open();
    });
}

void ImageWell::setImage(const QImage& image) {
    if (image.isNull()) m_preview->setText("None");
    else m_preview->setPixmap(QPixmap::fromImage(image.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void ImageWell::acceptImage(const QImage& image) {
    if (image.isNull()) return;
    setImage(image);
    emit imageChosen(image);
}

void ImageWell::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() || event->mimeData()->hasImage()) event->acceptProposedAction();
}

void ImageWell::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data->hasImage()) {
        acceptImage(qvariant_cast<QImage>(data->imageData()));
        event->acceptProposedAction();
        return;
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        QImage image;
        try {
            image = readImageFile(url.toLocalFile().toStdString());
        } catch (const std::exception&) {
            continue;
        }
        if (image.isNull()) continue;
        acceptImage(image);
        event->acceptProposedAction();
        return;
    }
}

void ImageWell::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        const QImage image = QApplication::clipboard()->image();
        if (image.isNull()) QApplication::beep();
        else acceptImage(image);
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- MaterialContentsEditor --------------------------------------------------------------------

// ---- unit point editor ---------------------------------------------------------------------------

UnitPointEditor::UnitPointEditor(QWidget* parent) : QWidget(parent) { setFixedSize(50, 50); }

void UnitPointEditor::setPoints(Point start, Point end, const Color& startColor, const Color& endColor) {
    m_start = start;
    m_end = end;
    m_startColor = QColor::fromRgbF(float(startColor.red), float(startColor.green), float(startColor.blue));
    m_endColor = QColor::fromRgbF(float(endColor.red), float(endColor.green), float(endColor.blue));
    update();
}

QPointF UnitPointEditor::toView(Point p) const { return {p.x * width(), p.y * height()}; }

Point UnitPointEditor::toUnit(QPointF p) const {
    return {std::clamp(p.x() / std::max(1, width()), 0.0, 1.0), std::clamp(p.y() / std::max(1, height()), 0.0, 1.0)};
}

void UnitPointEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = toView(m_start), edge = toView(m_end);
    QRadialGradient gradient(centre, std::max(1.0, QLineF(centre, edge).length()));
    gradient.setColorAt(0, m_startColor);
    gradient.setColorAt(1, m_endColor);
    p.setPen(QPen(QColor(127, 127, 127, 120), 1));
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawLine(centre, edge);
    for (const QPointF& handle : {centre, edge}) {
        p.setBrush(Qt::white);
        p.drawEllipse(handle, 3, 3);
    }
}

void UnitPointEditor::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    // The nearer handle follows the pointer.
    m_draggingEnd = QLineF(at, toView(m_end)).length() < QLineF(at, toView(m_start)).length();
    mouseMoveEvent(event);
}

void UnitPointEditor::mouseMoveEvent(QMouseEvent* event) {
    (m_draggingEnd ? m_end : m_start) = toUnit(event->position());
    update();
    emit pointsChanged(m_start, m_end);
}

MaterialContentsEditor::MaterialContentsEditor(Binding<MaterialContents> contents, ColorPickerPresets presets,
                                               std::vector<MaterialContents::ContentType> showTypes,
                                               std::string logName, bool showsTypePicker, QWidget* parent)
    : QWidget(parent), m_contents(std::move(contents)), m_presets(std::move(presets)), m_logName(std::move(logName)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (showsTypePicker) {
        m_types = new SidebarPopupButton(this);
        m_types->setObjectName("contentType");
        std::vector<SidebarPopupButton::Option> options;
        for (auto type : showTypes)
            options.push_back({QString::fromStdString(MaterialContents::displayName(type)), int(type), true});
        m_types->setOptions(options);
        connect(m_types, &SidebarPopupButton::valueChosen, this,
                [this](const QVariant& value) { chooseType(static_cast<MaterialContents::ContentType>(value.toInt())); });
        column->addWidget(m_types);
    }
    m_settings = new QWidget(this);
    m_settingsLayout = new QVBoxLayout(m_settings);
    m_settingsLayout->setContentsMargins(0, 0, 0, 0);
    m_settingsLayout->setSpacing(8);
    column->addWidget(m_settings);
    refresh();
}

ColorWell* MaterialContentsEditor::colorWell(int index) const {
    return index >= 0 && size_t(index) < m_wells.size() ? m_wells[size_t(index)] : nullptr;
}

void MaterialContentsEditor::chooseType(MaterialContents::ContentType type) {
    const auto current = m_contents();
    if (current.contentType == type) return;
    edit([type](MaterialContents& c) { c.contentType = type; });
    if (!m_logName.empty()) ShellAnalytics::track(m_logName, {{"type", MaterialContents::displayName(type)}});
}

void MaterialContentsEditor::edit(const std::function<void(MaterialContents&)>& change) {
    auto contents = m_contents();
    change(contents);
    m_contents.write(contents);
    refresh();
}

void MaterialContentsEditor::refresh() {
    const auto contents = m_contents();
    if (m_types) m_types->setCurrentValue(int(contents.contentType));
    if (m_shownType != contents.contentType) rebuildSettings(contents.contentType);
    using T = MaterialContents::ContentType;
    switch (contents.contentType) {
    case T::color:
        if (auto* well = colorWell(0)) well->setColor(contents.colorSettings.color);
        break;
    case T::linear:
    case T::radial:
        if (auto* well = colorWell(0)) well->setColor(contents.gradientSettings.start);
        if (auto* well = colorWell(1)) well->setColor(contents.gradientSettings.end);
        if (m_points) {
            const bool radial = contents.contentType == T::radial;
            m_points->setPoints(radial ? contents.radialSettings.startPoint : contents.linearSettings.startPoint,
                                radial ? contents.radialSettings.endPoint : contents.linearSettings.endPoint,
                                contents.gradientSettings.start, contents.gradientSettings.end);
        }
        if (m_switches.size() == 2) {
            m_switches[0]->setChecked(contents.gradientSettings.isCubeMap);
            m_switches[1]->setChecked(contents.gradientSettings.noise);
        }
        break;
    case T::gradientPreset:
        if (m_gradientPresets) m_gradientPresets->refresh();
        break;
    case T::image:
        if (m_imageWell) m_imageWell->setImage(contents.imageSettings.image() ? *contents.imageSettings.image() : QImage());
        break;
    case T::desktopImage: break;  // the grid shows the installed pictures, not the chosen one
    case T::video:
        if (m_detail)
            m_detail->setText(contents.videoSettings.url ? QUrl(QString::fromStdString(*contents.videoSettings.url)).fileName()
                                                         : QString("No video"));
        break;
    case T::environmentPreset:
        if (m_environment) m_environment->loadCurrent();
        break;
    case T::sky:
        if (m_sky) m_sky->refresh();
        break;
    case T::transparent: break;
    }
}

void MaterialContentsEditor::rebuildSettings(MaterialContents::ContentType type) {
    m_shownType = type;
    for (QObject* child : m_settings->children())
        if (child->isWidgetType()) delete child;
    m_wells.clear();
    m_imageWell = nullptr;
    m_gradientPresets = nullptr;
    m_detail = nullptr;
    m_environment = nullptr;
    m_sky = nullptr;
    m_points = nullptr;
    m_switches.clear();
    auto addWell = [this](const QString& title, std::function<void(MaterialContents&, const Color&)> apply) {
        auto* row = new QWidget(m_settings);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(title, row));
        layout->addStretch(1);
        auto* well = new ColorWell(row);
        well->setObjectName(QString("well%1").arg(m_wells.size()));
        well->setPresets(m_presets);
        layout->addWidget(well);
        connect(well, &ColorWell::colorChosen, this,
                [this, apply](const Color& color) { edit([&](MaterialContents& c) { apply(c, color); }); });
        m_settingsLayout->addWidget(row);
        m_wells.push_back(well);
    };
    using T = MaterialContents::ContentType;
    switch (type) {
    case T::color: addWell("Color", [](MaterialContents& c, const Color& v) { c.colorSettings.color = v; }); break;
    case T::linear:
    case T::radial: {
        addWell("Start", [](MaterialContents& c, const Color& v) { c.gradientSettings.start = v; });
        addWell("End", [](MaterialContents& c, const Color& v) { c.gradientSettings.end = v; });
        // Swapping twice gives the colours back.
        auto* swap = new QToolButton(m_settings);
        swap->setObjectName("swapColors");
        swap->setText(QStringLiteral("⇅"));
        swap->setToolTip(QStringLiteral("Swap colours"));
        swap->setAutoRaise(true);
        connect(swap, &QToolButton::clicked, this,
                [this] { edit([](MaterialContents& c) { std::swap(c.gradientSettings.start, c.gradientSettings.end); }); });
        m_settingsLayout->addWidget(swap, 0, Qt::AlignLeft);
        const bool radial = type == T::radial;
        m_points = new UnitPointEditor(m_settings);
        m_points->setObjectName(radial ? "radialPoints" : "linearPoints");
        connect(m_points, &UnitPointEditor::pointsChanged, this, [this, radial](Point start, Point end) {
            edit([&](MaterialContents& c) {
                if (radial) {
                    c.radialSettings.startPoint = start;
                    c.radialSettings.endPoint = end;
                } else {
                    c.linearSettings.startPoint = start;
                    c.linearSettings.endPoint = end;
                }
            });
        });
        if (radial) {
            m_settingsLayout->addWidget(m_points, 0, Qt::AlignLeft);
        } else {
            // The direction pad beside two buttons that point it down or to the right; each button
            // writes the start point, then the end point.
            auto* row = new QWidget(m_settings);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(m_points);
            auto* buttons = new QVBoxLayout;
            struct Direction {
                const char* name;
                const char* symbol;
                Point start, end;
            };
            for (const Direction& d : {Direction{"arrowDown", "arrow.down", {0.5, 0}, {0.5, 1}},
                                       Direction{"arrowRight", "arrow.right", {0, 0.5}, {1, 0.5}}}) {
                auto* button = new QPushButton(row);
                button->setObjectName(d.name);
                button->setText(QString::fromUtf8(d.symbol == std::string("arrow.down") ? "↓" : "→"));
                button->setAccessibleName(QString::fromUtf8(d.symbol));
                const Point start = d.start, end = d.end;
                connect(button, &QPushButton::clicked, this, [this, start, end] {
                    edit([&](MaterialContents& c) { c.linearSettings.startPoint = start; });
                    edit([&](MaterialContents& c) { c.linearSettings.endPoint = end; });
                });
                buttons->addWidget(button);
            }
            layout->addLayout(buttons);
            layout->addStretch(1);
            m_settingsLayout->addWidget(row);
        }
        struct Switch {
            const char* title;
            bool MaterialContents::GradientSettings::*flag;
        };
        for (const Switch& sw : {Switch{"3D Gradient", &MaterialContents::GradientSettings::isCubeMap},
                                 Switch{"Noise", &MaterialContents::GradientSettings::noise}}) {
            auto* box = new QCheckBox(QString::fromUtf8(sw.title), m_settings);
            box->setObjectName(QString::fromUtf8(sw.title));
            const auto flag = sw.flag;
            connect(box, &QCheckBox::clicked, this, [this, flag](bool on) {
                edit([&](MaterialContents& c) { c.gradientSettings.*flag = on; });
            });
            m_settingsLayout->addWidget(box);
            m_switches.push_back(box);
        }
        if (!radial) {
            // The easing of the colour blend, behind an ellipsis button.
            auto* more = new QToolButton(m_settings);
            more->setObjectName("gradientEasingButton");
            more->setText(QStringLiteral("…"));
            more->setToolTip(QStringLiteral("Advanced"));
            more->setAutoRaise(true);
            connect(more, &QToolButton::clicked, this, [this, more] {
                auto* popover = new QFrame(more, Qt::Popup);
                popover->setObjectName("gradientEasingPopover");
                popover->setAttribute(Qt::WA_DeleteOnClose);
                auto* layout = new QVBoxLayout(popover);
                auto* easing = new SidebarPopupButton(popover);
                easing->setObjectName("gradientEasing");
                std::vector<SidebarPopupButton::Option> options;
                for (auto e : allColorEasings)
                    options.push_back({QString::fromStdString(colorEasingDisplayName(e)), int(e), true});
                easing->setOptions(options);
                easing->setCurrentValue(int(m_contents().linearSettings.easing));
                connect(easing, &SidebarPopupButton::valueChosen, this, [this](const QVariant& value) {
                    edit([&](MaterialContents& c) { c.linearSettings.easing = ColorEasing(value.toInt()); });
                });
                layout->addWidget(easing);
                popover->setMinimumWidth(200);
                popover->move(more->mapToGlobal(QPoint(0, more->height())));
                popover->show();
            });
            m_settingsLayout->addWidget(more, 0, Qt::AlignLeft);
        }
        break;
    }
    case T::gradientPreset: {
        auto contents = m_contents;
        m_gradientPresets = new GradientPresetEditor(
            {[contents] { return contents().gradientPresetSettings; },
             [this](const MaterialContents::GradientPresetSettings& v) {
                 edit([&](MaterialContents& c) { c.gradientPresetSettings = v; });
             }},
            {[contents] { return contents().gradientSettings; },
             [this](const MaterialContents::GradientSettings& v) {
                 edit([&](MaterialContents& c) { c.gradientSettings = v; });
             }},
            m_settings);
        m_settingsLayout->addWidget(m_gradientPresets);
        break;
    }
    case T::desktopImage: {
        auto contents = m_contents;
        auto* desktop = new DesktopImageEditor(
            {[contents] { return contents().desktopSettings; },
             [this](const MaterialContents::DesktopImageSettings& v) {
                 edit([&](MaterialContents& c) { c.desktopSettings = v; });
             }},
            DesktopImageLibrary::shared(), m_settings);
        m_settingsLayout->addWidget(desktop);
        break;
    }
    case T::image:
        m_imageWell = new ImageWell(m_settings);
        connect(m_imageWell, &ImageWell::imageChosen, this, [this](const QImage& image) {
            edit([&](MaterialContents& c) { c.imageSettings.setImage(makeImageRef(image)); });
        });
        m_settingsLayout->addWidget(m_imageWell);
        break;
    case T::video: {
        // Any file may be chosen; the panel offers every file.
        auto* choose = new QPushButton(QStringLiteral("Choose..."), m_settings);
        choose->setObjectName("chooseVideo");
        connect(choose, &QPushButton::clicked, this, [this] {
            QFileDialog panel(window(), QStringLiteral("Choose Video"));
            panel.setFileMode(QFileDialog::ExistingFile);
            if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
            const std::string url = fileURLForPath(panel.selectedFiles().front().toStdString());
            edit([&](MaterialContents& c) { c.videoSettings.url = url; });
        });
        m_settingsLayout->addWidget(choose, 0, Qt::AlignHCenter);
        m_detail = new QLabel(m_settings);
        m_detail->setObjectName("contentDetail");
        m_settingsLayout->addWidget(m_detail);
        break;
    }
    case T::environmentPreset: {
        auto contents = m_contents;
        m_environment = new EnvironmentPresetEditor(
            {[contents] { return contents().environmentPresetSettings; },
             [this](const MaterialContents::EnvironmentPresetSettings& v) {
                 edit([&](MaterialContents& c) { c.environmentPresetSettings = v; });
             }},
            m_settings);
        m_settingsLayout->addWidget(m_environment);
        break;
    }
    case T::sky: {
        auto contents = m_contents;
        m_sky = new SkyEditor({[contents] { return contents().skySettings; },
                               [this](const MaterialContents::SkySettings& v) {
                                   edit([&](MaterialContents& c) { c.skySettings = v; });
                               }},
                              m_presets, m_settings);
        m_settingsLayout->addWidget(m_sky);
        break;
    }
    case T::transparent: break;
    }
}

}  // namespace pivora
