// The settings editors under the material contents editor's type picker: the gradient colours swap,
// the radial gradient's points and switches, and the video's "Choose..." panel write only their own
// part of the bound contents.
#include "ui/editors/MaterialContentsEditor.h"

#include "ui/lighting/GradientPresetEditor.h"

#include "ui/tests/TestApplication.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

namespace pivora {
namespace {

struct Fixture {
    Fixture(MaterialContents::ContentType type) {
        testing::ensureTestApplication();
        contents.contentType = type;
        contents.gradientSettings.start = Color::srgb(1, 0, 0);
        contents.gradientSettings.end = Color::srgb(0, 0, 1);
        editor = std::make_unique<MaterialContentsEditor>(
            Binding<MaterialContents>{[this] { return contents; }, [this](const MaterialContents& c) {
                                          contents = c;
                                          ++writes;
                                      }},
            ColorPickerPresets::defaultPresets(),
            std::vector<MaterialContents::ContentType>{MaterialContents::ContentType::radial,
                                                       MaterialContents::ContentType::video},
            "test");
        editor->resize(280, 400);
    }
    template <class W>
    W* find(const char* name) const {
        return editor->findChild<W*>(QString::fromLatin1(name));
    }
    MaterialContents contents;
    int writes = 0;
    std::unique_ptr<MaterialContentsEditor> editor;
};

TEST(MaterialSettingsEditors, RadialSwapPointsAndSwitchesEditOnlyTheirPart) {
    Fixture f(MaterialContents::ContentType::radial);
    auto* swap = f.find<QToolButton>("swapColors");
    ASSERT_TRUE(swap);
    swap->click();
    EXPECT_EQ(f.contents.gradientSettings.start, Color::srgb(0, 0, 1));
    EXPECT_EQ(f.contents.gradientSettings.end, Color::srgb(1, 0, 0));
    swap->click();
    EXPECT_EQ(f.contents.gradientSettings.start, Color::srgb(1, 0, 0)) << "swapping twice gives the colours back";

    const auto pointsBefore = f.contents.radialSettings;
    auto* cube = f.find<QCheckBox>("3D Gradient");
    ASSERT_TRUE(cube);
    cube->click();
    EXPECT_TRUE(f.contents.gradientSettings.isCubeMap);
    EXPECT_FALSE(f.contents.gradientSettings.noise);
    EXPECT_EQ(f.contents.radialSettings, pointsBefore) << "the points stay";
    EXPECT_EQ(f.contents.gradientSettings.start, Color::srgb(1, 0, 0)) << "the colours stay";
    f.find<QCheckBox>("Noise")->click();
    EXPECT_TRUE(f.contents.gradientSettings.noise);

    // Pressing near the edge point (0, 1) drags it; the centre stays.
    auto* points = f.find<UnitPointEditor>("radialPoints");
    ASSERT_TRUE(points);
    f.editor->refresh();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 48), points->mapToGlobal(QPointF(2, 48)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(points, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 45), points->mapToGlobal(QPointF(40, 45)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(points, &move);
    EXPECT_NEAR(f.contents.radialSettings.endPoint.x, 0.8, 1e-9);
    EXPECT_NEAR(f.contents.radialSettings.endPoint.y, 0.9, 1e-9);
    EXPECT_EQ(f.contents.radialSettings.startPoint, pointsBefore.startPoint);
    EXPECT_TRUE(f.contents.gradientSettings.isCubeMap) << "the switches stay";
}

TEST(MaterialSettingsEditors, LinearDirectionButtonsSwitchesAndEasing) {
    Fixture f(MaterialContents::ContentType::linear);
    auto* right = f.find<QPushButton>("arrowRight");
    auto* down = f.find<QPushButton>("arrowDown");
    ASSERT_TRUE(right && down);
    right->click();
    EXPECT_EQ(f.contents.linearSettings.startPoint, (Point{0, 0.5}));
    EXPECT_EQ(f.contents.linearSettings.endPoint, (Point{1, 0.5}));
    EXPECT_EQ(f.writes, 2) << "the start point, then the end point";
    down->click();
    down->click();
    EXPECT_EQ(f.contents.linearSettings.startPoint, (Point{0.5, 0}));
    EXPECT_EQ(f.contents.linearSettings.endPoint, (Point{0.5, 1}));
    EXPECT_EQ(f.writes, 6) << "already pointing down still writes both";
    EXPECT_TRUE(f.find<UnitPointEditor>("linearPoints"));

    f.find<QCheckBox>("Noise")->click();
    EXPECT_TRUE(f.contents.gradientSettings.noise);
    EXPECT_FALSE(f.contents.gradientSettings.isCubeMap);

    // The easing sits behind the "…" button, showing the current one.
    f.find<QToolButton>("gradientEasingButton")->click();
    auto* easing = f.editor->findChild<SidebarPopupButton*>("gradientEasing");
    ASSERT_TRUE(easing);
    EXPECT_EQ(easing->currentText(), "Ease In Cubic");
    EXPECT_EQ(easing->count(), 7);
    ASSERT_TRUE(easing->choose(int(ColorEasing::easeOutSine)));
    EXPECT_EQ(f.contents.linearSettings.easing, ColorEasing::easeOutSine);
    EXPECT_EQ(f.contents.linearSettings.startPoint, (Point{0.5, 0})) << "only the easing changes";
    if (auto* popover = easing->parentWidget()) popover->close();
}

TEST(MaterialSettingsEditors, GradientPresetSwatchSearchAndChoice) {
    Fixture f(MaterialContents::ContentType::gradientPreset);
    f.contents.gradientPresetSettings.presetId = "Nigh tFade";
    f.editor->refresh();
    auto* editor = f.editor->gradientPresetEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->swatch()->isVisibleTo(editor));
    EXPECT_EQ(editor->nameLabel()->text(), "Night Fade");

    const QImage closedFace = editor->swatch()->icon().pixmap(50, 28).toImage();
    editor->togglePopover();
    auto* popover = editor->popover();
    ASSERT_TRUE(popover);
    EXPECT_NE(editor->swatch()->icon().pixmap(50, 28).toImage(), closedFace) << "the chevron turns up while open";
    // Closed from outside (a click elsewhere, Escape), the chevron turns back down.
    popover->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(editor->popover());
    EXPECT_EQ(editor->swatch()->icon().pixmap(50, 28).toImage(), closedFace);
    editor->togglePopover();
    popover = editor->popover();
    ASSERT_TRUE(popover);
    ASSERT_EQ(popover->cells().size(), 180u);
    EXPECT_TRUE(popover->cells()[1]->isChecked()) << "the stored identifier marks its cell";
    // Only the cells in view have pictures, once the popup is laid out; scrolling draws the others
    // as they come.
    for (int i = 0; i < 20 && !popover->isCellDrawn(0); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(popover->isCellDrawn(0));
    EXPECT_FALSE(popover->cells()[0]->icon().isNull());
    EXPECT_FALSE(popover->isCellDrawn(179));
    EXPECT_TRUE(popover->cells()[179]->icon().isNull());
    auto* scrollBar = popover->scrollArea()->verticalScrollBar();
    ASSERT_GT(scrollBar->maximum(), 0);
    scrollBar->setValue(scrollBar->maximum());
    EXPECT_TRUE(popover->isCellDrawn(179));
    int drawn = 0;
    for (std::size_t i = 0; i < popover->cells().size(); ++i) drawn += popover->isCellDrawn(i);
    EXPECT_LT(drawn, 180) << "the middle rows were never in view";
    popover->searchField()->setText("BLUE");
    std::vector<QString> found;
    for (auto* cell : popover->cells()) found.push_back(cell->toolTip());
    EXPECT_EQ(found, (std::vector<QString>{"Soft Blue", "Deep Blue", "Sharp Blues", "Light Blue", "Perfect Blue"}));
    popover->cells()[1]->click();
    EXPECT_EQ(f.contents.gradientPresetSettings.presetId, "Deep Blue");
    EXPECT_EQ(editor->popover(), popover) << "the popup stays open";
    EXPECT_TRUE(popover->cells()[1]->isChecked());
    EXPECT_EQ(editor->nameLabel()->text(), "Deep Blue");
    popover->searchField()->setText("no such gradient");
    EXPECT_TRUE(popover->cells().empty());

    // The display name is searched, never the identifier; an unknown identifier shows nothing.
    EXPECT_EQ(filteredGradientPresets("night fade"), std::vector<GradientLayerPreset>{GradientLayerPreset::nightFade});
    for (const char* unknown : {"Night Fade", "", "warm flame"}) {
        f.contents.gradientPresetSettings.presetId = unknown;
        f.editor->refresh();
        EXPECT_FALSE(editor->swatch()->isVisibleTo(editor)) << unknown;
        EXPECT_FALSE(editor->noiseSwitch()->isVisibleTo(editor)) << unknown;
    }
}

TEST(MaterialSettingsEditors, VideoChooseSetsTheUrlAndCancelKeepsIt) {
    Fixture f(MaterialContents::ContentType::video);
    QTemporaryDir folder;
    const QString file = folder.filePath("clip.mov");
    std::ofstream(file.toStdString()) << "not checked here";
    f.contents.videoSettings.url = "file:///earlier.mov";
    auto* choose = f.find<QPushButton>("chooseVideo");
    ASSERT_TRUE(choose);
    // Answers the modal panel: cancel first, then the file.
    auto answer = [](const QString& path) {
        QTimer::singleShot(0, [path] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!panel) return;
            if (path.isEmpty()) {
                panel->reject();
                return;
            }
            panel->selectFile(path);
            QMetaObject::invokeMethod(panel, "accept");
        });
    };
    answer(QString());
    choose->click();
    EXPECT_EQ(f.contents.videoSettings.url, "file:///earlier.mov");
    answer(file);
    choose->click();
    ASSERT_TRUE(f.contents.videoSettings.url);
    EXPECT_NE(f.contents.videoSettings.url->find("clip.mov"), std::string::npos);
    EXPECT_EQ(f.contents.videoSettings.url->rfind("file://", 0), 0u);
}

}  // namespace
}  // namespace pivora
