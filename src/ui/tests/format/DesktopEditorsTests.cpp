// The desktop editors of the Desktop page over a real document: where the placement diagram puts the
// window and its snap targets, its drags (shown on the clip while dragging, one undo step at the
// end), the wallpaper picker (built-in, black, white, a tried colour, an imported picture) and the
// dock editor (reorder, remove, add, restore, import), each an undo step of the document.
#include "FormatSidebarFixture.h"

#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include "model/screens/DesktopScreenSettings.h"
#include "model/screens/DeviceScreenContentType.h"
#include "platform/graphics/ImageRef.h"
#include "ui/format/DesktopConfigurationSidebar.h"
#include "ui/format/DesktopContentControls.h"
#include "ui/format/DesktopDockIconList.h"
#include "ui/format/DesktopDockPicker.h"
#include "ui/format/DesktopWallpaperPicker.h"
#include "ui/format/DesktopWindowPlacementEditor.h"
#include "scene/desktop/DesktopScreenCompositor.h"
#include "scene/desktop/DeviceDesktopScreen.h"
#include "state/screencontent/DesktopPresetEdits.h"
#include "ui/format/SidebarControls.h"

#include <QLineEdit>

namespace pivora::test {
namespace {

void expectRect(const QRectF& actual, const QRectF& expected, double tolerance = 0.05) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

DesktopScreenSettings desktopWith(bool menuBar, bool dock, bool browser) {
    DesktopScreenSettings s;
    s.showsMenuBar = menuBar;
    s.showsDock = dock;
    s.showsBrowser = browser;
    return s;
}

TEST(DesktopPlacementLayout, WindowFramesFollowTheFreeAreaTheSourceAndThePlacement) {
    const DesktopPlacementGeometry still{{1440, 900}, {1000, 2000}, false};
    struct Case {
        const char* what;
        DesktopPlacementGeometry geometry;
        DesktopScreenSettings settings;
        ContentWindowPlacement placement;
        QRectF frame;
    } cases[] = {
        {"tall still, menu bar and dock", still, desktopWith(true, true, false), {}, {414.4, 28, 611.2, 764}},
        {"moved and halved", still, desktopWith(true, true, false), {0.5, 0.25, 0.1}, {927.2, 129, 305.6, 382}},
        {"video never enlarged, browser band", {{2880, 1800}, {1920, 1080}, true}, desktopWith(true, true, true), {},
         {480, 227, 1920, 1186}},
        {"width-limited video without bars", {{1440, 900}, {1920, 1080}, true}, desktopWith(false, false, false), {},
         {72, 85.5, 1296, 729}},
        {"placement clamped", still, desktopWith(true, true, false), {9, 0, -5}, desktopWindowFrame(still, desktopWith(true, true, false), {3, 0, -1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectRect(desktopWindowFrame(c.geometry, c.settings, c.placement), c.frame);
    }
    // A source without width still gives a window (the browser's minimum width).
    EXPECT_NEAR(desktopWindowFrame({{1440, 900}, {0, 0}, false}, desktopWith(true, true, true), {}).width(), 106, 1e-9);
}

TEST(DesktopPlacementLayout, TheDockAndTheVerticalSnapTargets) {
    const Size screen{1440, 900};
    const auto& icons = DesktopScreenSettings::defaultDockIcons();
    const QRectF dock = desktopDockFrame(icons, {}, screen);
    const double tile = 0.84 * 1440 / 22.68;
    EXPECT_NEAR(dock.height(), 1.28 * tile, 1e-9);
    EXPECT_NEAR(dock.width(), tile * 22.63, 1e-6);
    EXPECT_NEAR(dock.x(), (1440 - dock.width()) / 2, 1e-9);
    EXPECT_NEAR(dock.y(), 0.17 * tile, 1e-9);
    EXPECT_TRUE(desktopDockFrame({"stray", "another"}, {}, screen).isEmpty()) << "no valid icons, no dock";

    const DesktopPlacementGeometry geometry{screen, {1000, 2000}, false};
    const QSizeF diagram(200, 125);
    auto targets = [&](const DesktopScreenSettings& s) {
        return makeDesktopWindowPlacementDrag(geometry, s, false, {}, diagram).verticalTargets;
    };
    // With the neutral placement the window's middle is the free area's middle (28 + 764 / 2 = 410).
    const auto both = targets(desktopWith(true, true, false));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NEAR(both[0].displayFraction, 0.5, 1e-12);
    EXPECT_NEAR(both[0].offset, (410 - 450) / 900.0, 1e-9);
    const double dockTop = 900 - dock.bottom();
    EXPECT_NEAR(both[1].displayFraction, (24 + dockTop) / 2 / 900, 1e-9);
    EXPECT_EQ(targets(desktopWith(true, false, false)).size(), 1u) << "without the dock only the screen's middle";
    const auto noMenu = targets(desktopWith(false, true, false));
    ASSERT_EQ(noMenu.size(), 2u);
    EXPECT_NEAR(noMenu[1].displayFraction, dockTop / 2 / 900, 1e-9) << "halfway from the top edge to the dock";
    const auto horizontal = makeDesktopWindowPlacementDrag(geometry, {}, false, {}, diagram).horizontalTargets;
    ASSERT_EQ(horizontal.size(), 1u);
    EXPECT_EQ(horizontal[0].offset, 0);

    // A quarter of the pointer's travel: 200 points right in a 200-point diagram is +0.25.
    auto drag = makeDesktopWindowPlacementDrag(geometry, {}, false, {1, 0.5, 0}, diagram);
    drag.update(false, 200, 0);
    EXPECT_NEAR(drag.placement.offsetX, 0.75, 1e-12);
    // A scale drag on a diagram of no size keeps the original placement.
    const auto flat = DesktopWindowScaleDrag::begin(geometry, {}, {1.5, 0.2, 0.1}, QSizeF(0, 0));
    EXPECT_EQ(flat.placement(50, 50), (ContentWindowPlacement{1.5, 0.2, 0.1}));
    const auto scaling = DesktopWindowScaleDrag::begin(geometry, {}, {1, 0, 0}, diagram);
    EXPECT_EQ(scaling.placement(1e6, 1e6).scale, 3) << "the scale stays within its range";
    EXPECT_GT(scaling.placement(10, 10).scale, 1);
}

class DesktopEditorsTest : public FormatSidebarTest {
protected:
    // A laptop with a picture on its screen and a desktop, and its Desktop page.
    void openDesktopPage() {
        assemble("laptop");
        device = devices().front();
        // Of other proportions than the screen's, so that the picture sits in a window on the desktop.
        QImage shot(800, 600, QImage::Format_RGB32);
        shot.fill(Qt::darkCyan);
        ASSERT_TRUE(state->placeScreenContents(
            {DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(makeImageRef(shot), "shot.png"))},
            device->id(), std::nullopt, 0));
        DesktopScreenSettings desktop;
        desktop.applyPreset(DesktopScreenPreset::window);
        state->setDesktopScreenSettings(device->id(), std::nullopt, desktop, "Change Desktop");
        page = std::make_unique<DesktopConfigurationSidebar>(state, device->id(), std::nullopt);
        page->resize(320, 900);
        page->show();
        runMainQueue();
        state->undoManager()->removeAllActions();
    }
    DesktopScreenSettings stored() const {
        return storedDesktopScreenSettings(*state, device->id(), std::nullopt).value_or(DesktopScreenSettings{});
    }
    ScreenVideoPresentation clipPresentation() const {
        const auto clip = state->screenContentUnits(device->id(), std::nullopt).front();
        return clip.desktopPresentation.value_or(ScreenVideoPresentation::neutral());
    }
    void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, modifiers);
        QApplication::sendEvent(target, &event);
    }

    std::shared_ptr<Device> device;
    std::unique_ptr<DesktopConfigurationSidebar> page;
};

TEST_F(DesktopEditorsTest, DraggingInThePlacementDiagramShowsTheWindowOnTheClipAndStoresOneStepAtTheEnd) {
    openDesktopPage();
    auto* editor = page->contentInspector()->placementEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->isVisibleTo(page.get())) << "a window-mode clip on a known screen shows the diagram";
    auto* diagram = editor->diagram();
    ASSERT_GT(diagram->width(), 50);
    EXPECT_NEAR(double(diagram->width()) / diagram->height(), 16.0 / 10, 0.05) << "the screen's proportions";
    EXPECT_FALSE(editor->resetButton()->isEnabled()) << "the identity placement needs no reset";

    // A press outside the window and its handle does nothing at all.
    const QRectF window = editor->windowRect();
    mouse(diagram, QEvent::MouseButtonPress, QPointF(2, 2));
    mouse(diagram, QEvent::MouseMove, QPointF(40, 30));
    mouse(diagram, QEvent::MouseButtonRelease, QPointF(40, 30));
    EXPECT_EQ(undoCount(), 0u);
    EXPECT_EQ(clipPresentation(), ScreenVideoPresentation::neutral());

    // Moving the window: each step is shown on the clip without an undo step.
    const QPointF start = window.center() - QPointF(window.width() / 4, 0);
    mouse(diagram, QEvent::MouseButtonPress, start);
    mouse(diagram, QEvent::MouseMove, start + QPointF(30, 0));
    ASSERT_TRUE(editor->moveDrag());
    const double previewed = clipPresentation().placement.offsetX;
    EXPECT_NEAR(previewed, 30 * 0.25 / diagram->width(), 1e-9);
    mouse(diagram, QEvent::MouseMove, start + QPointF(60, -20));
    EXPECT_GT(clipPresentation().placement.offsetX, previewed) << "the clip follows the drag";
    EXPECT_GT(clipPresentation().placement.offsetY, 0) << "dragging up raises the window";
    EXPECT_EQ(undoCount(), 0u) << "nothing is stored while dragging";
    mouse(diagram, QEvent::MouseButtonRelease, start + QPointF(60, -20));
    EXPECT_FALSE(editor->moveDrag());
    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(undoName(), "Change Screen Presentation");
    const auto moved = clipPresentation();
    EXPECT_NEAR(moved.placement.offsetX, 60 * 0.25 / diagram->width(), 1e-9);
    EXPECT_TRUE(editor->resetButton()->isEnabled());

    // Scaling from the corner handle (which wins over the window it overlaps), one more step.
    const QRectF movedWindow = editor->windowRect();
    const QPointF corner = movedWindow.bottomRight() - QPointF(3, 3);
    mouse(diagram, QEvent::MouseButtonPress, corner);
    mouse(diagram, QEvent::MouseMove, corner + QPointF(20, 12));
    ASSERT_TRUE(editor->scaleDrag());
    mouse(diagram, QEvent::MouseButtonRelease, corner + QPointF(20, 12));
    EXPECT_GT(clipPresentation().placement.scale, 1);
    EXPECT_EQ(clipPresentation().placement.offsetX, moved.placement.offsetX) << "scaling keeps the offsets";
    EXPECT_EQ(undoCount(), 2u);

    // Undo takes back one drag at a time; the reset button stores the identity placement at once.
    undo();
    EXPECT_EQ(clipPresentation(), moved);
    editor->resetButton()->click();
    EXPECT_EQ(clipPresentation().placement, ContentWindowPlacement{});
    EXPECT_EQ(undoCount(), 2u);

    // A drag cut short by the page going away is still stored once.
    page->contentInspector()->refresh();
    const QRectF again = editor->windowRect();
    mouse(diagram, QEvent::MouseButtonPress, again.center());
    mouse(diagram, QEvent::MouseMove, again.center() + QPointF(0, 40));
    ASSERT_TRUE(editor->moveDrag());
    page->hide();
    EXPECT_FALSE(editor->moveDrag());
    EXPECT_EQ(undoCount(), 3u);
    EXPECT_LT(clipPresentation().placement.offsetY, 0);
}

TEST_F(DesktopEditorsTest, WallpaperChoicesAreOneStepEachAndATriedColourWaitsForThePopoverToClose) {
    openDesktopPage();
    auto* picker = page->wallpaperPicker();
    ASSERT_TRUE(picker);
    auto withImage = stored();
    withImage.wallpaperColor = DesktopWallpaperColor{0.2, 0.3, 0.4};
    withImage.wallpaperImage = DesktopWallpaperImage{Uuid::random(), "beach.png", {1, 2, 3}};
    state->setDesktopScreenSettings(device->id(), std::nullopt, withImage, "Change Desktop");
    page->refresh();
    EXPECT_EQ(picker->titleLabel()->text(), "beach.png") << "an image wins, even one that does not decode";
    state->undoManager()->removeAllActions();

    // A built-in wallpaper clears image and colour, closes the popover, one step.
    picker->setPresented(true);
    ASSERT_TRUE(picker->isPresented());
    picker->popover()->findChild<QToolButton*>("wallpaper-sage-glass")->click();
    EXPECT_FALSE(picker->isPresented());
    EXPECT_EQ(stored().wallpaper, DesktopWallpaper::sageGlass);
    EXPECT_FALSE(stored().wallpaperColor);
    EXPECT_FALSE(stored().wallpaperImage);
    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(picker->titleLabel()->text(), "Sage Glass");

    // Black and White cover the built-in wallpaper, which stays stored underneath.
    picker->chooseBlack();
    runMainQueue(1);
    EXPECT_EQ(stored().wallpaperColor, (DesktopWallpaperColor{0, 0, 0}));
    EXPECT_EQ(stored().wallpaper, DesktopWallpaper::sageGlass);
    EXPECT_EQ(picker->titleLabel()->text(), "Black");
    picker->chooseWhite();
    EXPECT_EQ(stored().wallpaperColor, (DesktopWallpaperColor{1, 1, 1}));
    EXPECT_EQ(undoCount(), 3u);

    // A colour tried in the well is a previewed draft; closing the popover writes it as one step.
    picker->setPresented(true);
    picker->colorWell()->setCurrentColor(QColor::fromRgbF(1, 0, 0));
    picker->colorWell()->setCurrentColor(QColor::fromRgbF(0, 0.5, 1));
    ASSERT_TRUE(page->previewSettings()) << "the draft is shown provisionally";
    const auto compositor = desktopScreenCompositor(*device);
    ASSERT_TRUE(compositor);
    ASSERT_TRUE(compositor->previewSettings) << "the screen's compositor shows the draft";
    EXPECT_EQ(compositor->previewSettings->wallpaperColor, page->previewSettings()->wallpaperColor);
    EXPECT_EQ(stored().wallpaperColor, (DesktopWallpaperColor{1, 1, 1})) << "the document waits";
    EXPECT_EQ(picker->titleLabel()->text(), "Color");
    EXPECT_EQ(undoCount(), 3u);
    picker->setPresented(false);
    EXPECT_FALSE(page->previewSettings());
    EXPECT_FALSE(compositor->previewSettings);
    ASSERT_TRUE(stored().wallpaperColor);
    EXPECT_NEAR(stored().wallpaperColor->blue, 1, 1e-4);
    EXPECT_NEAR(stored().wallpaperColor->green, 0.5, 1e-2);
    EXPECT_EQ(undoCount(), 4u);
    undo();
    EXPECT_EQ(stored().wallpaperColor, (DesktopWallpaperColor{1, 1, 1}));

    // On a desktop that is switched off a tried colour is dropped.
    auto off = stored();
    off.isEnabled = false;
    state->setDesktopScreenSettings(device->id(), std::nullopt, off, "Change Desktop");
    page->refresh();
    picker->setPresented(true);
    picker->tryColor(Qt::yellow);
    picker->setPresented(false);
    EXPECT_EQ(stored(), off);
}

TEST_F(DesktopEditorsTest, ImportedWallpapersKeepTheirBytesAndUnreadableFilesChangeNothing) {
    openDesktopPage();
    auto* picker = page->wallpaperPicker();
    QTemporaryDir folder;
    QImage picture(64, 40, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    const QString path = folder.filePath("sunset.png");
    ASSERT_TRUE(picture.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();

    ASSERT_TRUE(picker->importImage(path));
    const auto first = stored().wallpaperImage;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "sunset.png");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(first->data.data()), int(first->data.size())), bytes);
    EXPECT_EQ(picker->titleLabel()->text(), "sunset.png");
    runMainQueue(1);
    ASSERT_TRUE(picker->importImage(path));
    EXPECT_NE(stored().wallpaperImage->id, first->id) << "each import is a new image";
    EXPECT_EQ(undoCount(), 2u);

    const QString broken = folder.filePath("broken.png");
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(20));
    out.close();
    const auto before = stored();
    EXPECT_FALSE(picker->importImage(broken));
    ASSERT_TRUE(picker->importError());
    EXPECT_EQ(*picker->importError(), "This file does not contain a readable image.");
    EXPECT_FALSE(picker->importImage(folder.filePath("missing.png")));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(undoCount(), 2u);
}

TEST(DesktopDockOrder, DroppingRowsMovesThemAsOneBlock) {
    const std::vector<std::string> base{"a", "b", "c", "d", "e"};
    struct Case {
        int row;
        std::vector<std::string> expected;
    } cases[] = {{5, {"a", "c", "e", "b", "d"}}, {0, {"b", "d", "a", "c", "e"}}, {2, {"a", "b", "d", "c", "e"}}};
    for (const auto& c : cases) EXPECT_EQ(reorderedDockIcons(base, {"b", "d"}, c.row), c.expected) << c.row;
    EXPECT_FALSE(reorderedDockIcons(base, {"b"}, 6));
    EXPECT_FALSE(reorderedDockIcons(base, {"x"}, 1)) << "nothing of the list dragged";
    EXPECT_EQ(validDockIcons({"mail", "stray", "mail", "custom-1", "finder"}, {{"custom-1", {}}}),
              (std::vector<std::string>{"mail", "custom-1", "finder"}));
}

TEST_F(DesktopEditorsTest, TheDockEditorReordersRemovesAddsAndRestoresWithOneStepEach) {
    openDesktopPage();
    auto* picker = page->dockPicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->isVisibleTo(page.get())) << "the dock is shown";
    // Stored repeats and strays are cleaned everywhere.
    auto messy = stored();
    messy.dockIcons = {"finder", "mail", "stray", "finder", "maps", "notes", "tv", "music", "trash"};
    state->setDesktopScreenSettings(device->id(), std::nullopt, messy, "Change Desktop");
    page->refresh();
    state->undoManager()->removeAllActions();
    auto* editor = picker->editor();
    const std::vector<std::string> clean{"finder", "mail", "maps", "notes", "tv", "music", "trash"};
    EXPECT_EQ(editor->dock(), clean);
    EXPECT_EQ(editor->list()->rows(), clean);
    EXPECT_EQ(picker->summaryPictureCount(), 4);
    EXPECT_EQ(picker->summaryText(), "+3");

    // Reordering by dropping the selected rows.
    editor->list()->item(1)->setSelected(true);
    EXPECT_EQ(editor->selection(), (std::set<std::string>{"mail"}));
    ASSERT_TRUE(editor->list()->dropSelection(4));
    EXPECT_EQ(stored().dockIcons, (std::vector<std::string>{"finder", "maps", "notes", "mail", "tv", "music", "trash"}));
    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(undoName(), "Customize Desktop");

    // Removing positions 3 and 5 leaves 5 icons and selects the one now at position 3.
    editor->setSelection({"mail", "music"});
    editor->removeButton()->click();
    EXPECT_EQ(stored().dockIcons, (std::vector<std::string>{"finder", "maps", "notes", "tv", "trash"}));
    EXPECT_EQ(editor->selection(), (std::set<std::string>{"tv"}));
    EXPECT_EQ(undoCount(), 2u);

    // The add sheet offers what is not in the dock; adding appends in the sheet's order.
    const auto available = editor->availableIcons();
    EXPECT_EQ(available.size(), 21u - 5u);
    EXPECT_EQ(available.front(), "apps");
    editor->addIcons({"photos", "apps", "finder"});
    EXPECT_EQ(stored().dockIcons,
              (std::vector<std::string>{"finder", "maps", "notes", "tv", "trash", "photos", "apps"}));
    EXPECT_EQ(undoCount(), 3u);

    // An imported icon joins the dock under a new key and stays stored when removed.
    QTemporaryDir folder;
    QImage art(100, 50, QImage::Format_ARGB32);
    art.fill(Qt::red);
    const QString path = folder.filePath("Tool.png");
    ASSERT_TRUE(art.save(path));
    const auto made = importDockIconFile(path);
    ASSERT_TRUE(made.icon);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(made.icon->pngData.data(), int(made.icon->pngData.size())));
    EXPECT_EQ(decoded.size(), QSize(512, 512));
    EXPECT_EQ(decoded.pixelColor(256, 256), QColor(Qt::red));
    EXPECT_EQ(decoded.pixelColor(256, 10).alpha(), 0) << "fitted, not stretched";
    editor->importCustomIcon(*made.icon);
    const auto key = stored().dockIcons.back();
    EXPECT_EQ(key.rfind("custom-", 0), 0u);
    EXPECT_EQ(key.substr(7), QString::fromStdString(key.substr(7)).toUpper().toStdString());
    EXPECT_EQ(stored().customDockIcons.at(key).name, "Tool.png");
    EXPECT_EQ(undoCount(), 4u);

    // Restoring a fresh dock writes the 21 built-in names; the custom icon is offered again.
    editor->restoreFreshDock();
    EXPECT_EQ(stored().dockIcons, DesktopScreenSettings::defaultDockIcons());
    EXPECT_TRUE(editor->selection().empty());
    EXPECT_EQ(editor->availableIcons(), (std::vector<std::string>{key}));
    EXPECT_EQ(picker->summaryText(), "+17");
    EXPECT_EQ(undoCount(), 5u);
    undo();
    EXPECT_EQ(stored().dockIcons.back(), key);

    // Delete with nothing selected changes nothing; a dock of strays reads "No icons".
    editor->setSelection({});
    editor->removeSelectedIcons();
    EXPECT_EQ(undoCount(), 4u);
    auto empty = stored();
    empty.dockIcons = {"nothing"};
    state->setDesktopScreenSettings(device->id(), std::nullopt, empty, "Change Desktop");
    page->refresh();
    EXPECT_EQ(picker->summaryText(), "No icons");
    EXPECT_EQ(picker->summaryPictureCount(), 0);
    EXPECT_FALSE(editor->removeButton()->isEnabled());
    // A file with no picture at all is refused with the rendering message or becomes a file icon.
    EXPECT_FALSE(importDockIconFile(folder.filePath("gone.png")).icon);
}

TEST_F(DesktopEditorsTest, EditsSaveTheDesktopAsANamedPresetThatLinkedScreensFollow) {
    openDesktopPage();
    ASSERT_FALSE(stored().customPresetID) << "a built-in desktop belongs to no saved preset";
    EXPECT_EQ(page->presetNameField()->text(), "Custom 1");

    // The first edit saves "Custom 1" under the page's draft id and links the screen to it.
    page->menuBarToggle()->click();
    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(undoName(), "Customize Desktop");
    ASSERT_EQ(state->values().desktopPresets.size(), 1u);
    const auto saved = state->values().desktopPresets.front();
    EXPECT_EQ(saved.id, page->draftID());
    EXPECT_EQ(saved.name, "Custom 1");
    EXPECT_FALSE(saved.settings.showsMenuBar);
    EXPECT_EQ(stored().customPresetID, page->draftID());
    EXPECT_EQ(stored().preset, DesktopScreenPreset::custom);
    EXPECT_TRUE(stored().isEnabled);

    // Names are trimmed; a blank name keeps the saved one.
    page->presetNameField()->setText("  Studio  ");
    emit page->presetNameField()->editingFinished();
    EXPECT_EQ(state->values().desktopPresets.front().name, "Studio");
    EXPECT_EQ(page->presetNameField()->text(), "Studio");
    page->renamePreset("   ");
    EXPECT_EQ(state->values().desktopPresets.front().name, "Studio");
    EXPECT_EQ(undoCount(), 2u);

    // A second screen linked to the preset follows an edit, keeping its own custom icons; one undo
    // restores both.
    auto other = stored();
    other.customDockIcons["custom-X"] = DesktopDockCustomIcon{"Mine", {1}};
    state->setDesktopScreenSettings(device->id(), std::string("S2"), other, "Change Desktop");
    runMainQueue(1);
    const auto before = undoCount();
    page->dockToggle()->click();
    EXPECT_EQ(undoCount(), before + 1);
    const auto second = storedDesktopScreenSettings(*state, device->id(), std::string("S2"));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->showsDock);
    EXPECT_TRUE(second->customDockIcons.count("custom-X"));
    EXPECT_FALSE(stored().showsDock);
    undo();
    EXPECT_TRUE(stored().showsDock);
    EXPECT_TRUE(storedDesktopScreenSettings(*state, device->id(), std::string("S2"))->showsDock);

    // A screen without a device state in the document takes no edit.
    DesktopConfigurationSidebar stray(state, "no-such-device", std::nullopt);
    const auto count = undoCount();
    stray.menuBarToggle()->click();
    EXPECT_EQ(undoCount(), count);
    EXPECT_FALSE(stray.settings().isEnabled) << "it keeps showing the switched-off default";
}

TEST_F(DesktopEditorsTest, ThePresetChooserOffersBuiltInAndSavedDesktops) {
    openDesktopPage();
    DesktopPresetInspector inspector(device, state, nullptr);
    auto* popup = inspector.presetPopup();
    EXPECT_EQ(popup->count(), 4) << "no saved desktops, a built-in one in use";
    EXPECT_EQ(popup->currentText(), "Window");

    DesktopNamedPreset night{Uuid::random(), "Night", {}};
    night.settings.applyPreset(DesktopScreenPreset::browserDark);
    night.settings.customDockIcons["custom-A"] = DesktopDockCustomIcon{"From preset", {2}};
    setDesktopPresets(*state, {night}, "Change Desktop");
    auto mine = stored();
    mine.customDockIcons["custom-B"] = DesktopDockCustomIcon{"Mine", {3}};
    state->setDesktopScreenSettings(device->id(), std::nullopt, mine, "Change Desktop");
    inspector.refresh();
    ASSERT_EQ(popup->count(), 5);
    EXPECT_EQ(popup->itemText(4), "Night");
    ASSERT_TRUE(popup->choose(QString::fromStdString(night.id.uuidString())));
    EXPECT_EQ(stored().customPresetID, night.id);
    EXPECT_EQ(stored().appearance, DesktopAppearance::dark);
    EXPECT_EQ(stored().customDockIcons.size(), 2u) << "the screen's own custom icons stay";
    EXPECT_EQ(popup->currentText(), "Night");

    // A link to a saved desktop that is gone shows the hand-made desktop, which cannot be chosen.
    setDesktopPresets(*state, {}, "Change Desktop");
    inspector.refresh();
    ASSERT_EQ(popup->count(), 5);
    EXPECT_EQ(popup->currentText(), "Current Desktop");
    EXPECT_FALSE(popup->choose(int(DesktopScreenPreset::custom)));

    // A switched-off desktop reads "No desktop" and cannot be configured.
    ASSERT_TRUE(popup->choose(int(DesktopScreenPreset::none)));
    EXPECT_FALSE(stored().isEnabled);
    EXPECT_EQ(popup->currentText(), "No desktop");
    EXPECT_FALSE(inspector.configureButton()->isEnabled());
}

}  // namespace
}  // namespace pivora::test
