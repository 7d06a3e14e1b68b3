// The scene fade's editors: the area diagram's geometry, hit testing, drags and cursors; the preset
// control; and the fade panel of the format sidebar editing a real document, where every drag is
// one "Change Fade" step and typed values, the switch and presets are steps of their own.
#include "ui/tests/format/FormatSidebarFixture.h"

#include "export/OutputRatio.h"
#include "scene/lighting/SceneFadePresets.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/SidebarControls.h"
#include "ui/lighting/SceneFadeAreaDiagram.h"
#include "ui/lighting/SceneFadeEditors.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

#include <cmath>

namespace pivora {
namespace {

using Target = SceneFadeDiagramGeometry::Target;

TEST(SceneFadeDiagram, GeometryAndHitTesting) {
    const SceneFadeSettings fresh;
    const SceneFadeDiagramGeometry g(fresh, QSizeF(300, 169));
    EXPECT_NEAR(g.center.x(), 135, 1e-9);
    EXPECT_NEAR(g.center.y(), 59.15, 1e-9);
    EXPECT_NEAR(g.outer.width(), 450, 1e-9);
    EXPECT_NEAR(g.outer.height(), 209.56, 1e-9);
    EXPECT_NEAR(g.core.width(), 157.5, 1e-9);
    EXPECT_NEAR(g.core.height(), 73.346, 1e-9);
    // Handle radius 169 × 0.8 × 0.5 + 16 = 83.6 along 65°.
    EXPECT_NEAR(g.handle.x(), 135 + 83.6 * std::cos(65 * M_PI / 180), 1e-6);
    EXPECT_NEAR(g.handle.y(), 59.15 + 83.6 * std::sin(65 * M_PI / 180), 1e-6);

    // A handle that would leave the diagram stays 8 points inside it.
    SceneFadeSettings far = fresh;
    far.focusX = 0.95;
    far.length = 2;
    far.direction = 0;
    EXPECT_EQ(SceneFadeDiagramGeometry(far, QSizeF(300, 169)).handle.x(), 292);

    struct Case {
        const char* name;
        QPointF point;
        std::optional<Target> target;
    } cases[] = {
        {"the handle wins over the outline", g.handle + QPointF(10, 0), Target::directionAndLength},
        {"on the kept outline", QPointF(g.center.x() + g.core.width() / 2 - 2, g.center.y()), Target::feather},
        {"near the area outline", QPointF(g.center.x(), g.outer.bottom() - 5), Target::size},
        {"inside the area", QPointF(g.center.x() - 120, g.center.y() - 30), Target::move},
    };
    for (const auto& c : cases) EXPECT_EQ(g.target(c.point), c.target) << c.name;
    // A smaller area: outside its outline, away from the handle, a press hits nothing.
    SceneFadeSettings small = fresh;
    small.width = 0.5;
    small.height = 0.5;
    const SceneFadeDiagramGeometry s(small, QSizeF(300, 169));
    EXPECT_EQ(s.target(QPointF(s.outer.left() - 4, s.center.y())), Target::size);
    EXPECT_EQ(s.target(QPointF(290, 160)), std::nullopt);
    EXPECT_EQ(s.edgeDistance(s.center, s.outer), 169 * 0.5 / 2);
    EXPECT_TRUE(std::isinf(s.edgeDistance(QPointF(1, 1), QRectF())));
}

TEST(SceneFadeDiagram, DragsComputeFromTheStartingValues) {
    const SceneFadeSettings fresh;
    const QSizeF size(300, 169);
    const QPointF centre(135, 59.15);

    // Moving: the centre follows the pointer and snaps to the middle within 8 points, holding the
    // snap until 12 points away.
    auto move = SceneFadeDiagramDrag::begin(Target::move, fresh, size, centre, false);
    EXPECT_EQ(move.settings(centre + QPointF(9, 0), false).focusX, 0.5);  // 144 is 6 from the middle 150
    EXPECT_TRUE(move.movement.horizontalSnap);
    EXPECT_EQ(move.settings(centre + QPointF(26, 0), false).focusX, 0.5);  // 161: 11 away, still held
    EXPECT_NEAR(move.settings(centre + QPointF(40, 0), false).focusX, (135 + 40) / 300.0, 1e-9);
    EXPECT_FALSE(move.movement.horizontalSnap);
    // With Shift the larger travel wins: only x changes.
    auto locked = SceneFadeDiagramDrag::begin(Target::move, fresh, size, centre, true);
    const auto shifted = locked.settings(centre + QPointF(10, 3), true);
    EXPECT_NE(shifted.focusX, 0.45);
    EXPECT_NEAR(shifted.focusY, 0.35, 1e-12);
    EXPECT_FALSE(locked.movement.verticalSnap);

    // The handle: a half turn with Shift from 65° ends at 240°; near the centre nothing turns.
    const SceneFadeDiagramGeometry g(fresh, size);
    auto turn = SceneFadeDiagramDrag::begin(Target::directionAndLength, fresh, size, g.handle, true);
    const QPointF radius = g.handle - centre;
    for (int step = 1; step <= 6; ++step) {
        const double a = step * M_PI / 6;
        const QPointF p(centre.x() + radius.x() * std::cos(a) - radius.y() * std::sin(a),
                        centre.y() + radius.x() * std::sin(a) + radius.y() * std::cos(a));
        turn.settings(p, true);
    }
    EXPECT_EQ(turn.settings(centre - radius, true).direction, 240);
    EXPECT_EQ(turn.settings(centre + QPointF(1, 1), true).direction, 240);

    // Size keeps the proportion and stops at 0.1 and 3 of the canvas; feather stops at 0.01 and 1.
    const QPointF onOuter(centre.x() + 225, centre.y());
    auto grow = SceneFadeDiagramDrag::begin(Target::size, fresh, size, onOuter, false);
    const auto shrunk = grow.settings(centre, false);
    EXPECT_NEAR(shrunk.width, 1.5 * 0.1 / 1.24, 1e-9);
    EXPECT_NEAR(shrunk.height, 0.1, 1e-9);
    const auto grown = grow.settings(QPointF(centre.x() + 5000, centre.y()), false);
    EXPECT_NEAR(grown.width, 3, 1e-9);
    EXPECT_NEAR(grown.height / grown.width, 1.24 / 1.5, 1e-9);
    const QPointF onCore(centre.x() + 78.75, centre.y());
    auto feather = SceneFadeDiagramDrag::begin(Target::feather, fresh, size, onCore, false);
    EXPECT_EQ(feather.settings(QPointF(centre.x() + 400, centre.y()), false).softness, 0.01);
    EXPECT_NEAR(feather.settings(centre, false).softness, 1, 1e-9);
}

TEST(SceneFadeDiagram, CursorsFollowTheTarget) {
    struct Case {
        double dx, dy;
        SceneFadeDiagramCursor cursor;
    } cases[] = {{10, 0, SceneFadeDiagramCursor::resizeRight},  {10, 10, SceneFadeDiagramCursor::resizeBottomRight},
                 {0, 10, SceneFadeDiagramCursor::resizeBottom}, {-10, 1, SceneFadeDiagramCursor::resizeLeft},
                 {-10, -10, SceneFadeDiagramCursor::resizeTopLeft}, {1, -10, SceneFadeDiagramCursor::resizeTop}};
    for (const auto& c : cases) EXPECT_EQ(sceneFadeResizeCursor(c.dx, c.dy), c.cursor) << c.dx << "," << c.dy;
}

void press(QWidget* widget, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &event);
}
void drag(QWidget* widget, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &event);
}
void release(QWidget* widget, QPointF at) {
    QMouseEvent event(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

using test::FormatSidebarTest;
using test::runMainQueue;

TEST_F(FormatSidebarTest, TheFadePanelEditsTheDocumentFadeWithOneStepPerDrag) {
    assemble("phone");
    FormatSidebarView view(shared);
    view.resize(320, 1400);
    view.show();
    view.setFadeEditorShown(true);
    runMainQueue(5);
    auto* editor = view.findChild<SceneFadeEditor*>();
    ASSERT_TRUE(editor);
    // Off: only the "Fade" row.
    for (auto* section : editor->sections()) EXPECT_FALSE(section->isVisibleTo(editor));
    EXPECT_FALSE(editor->presetEditor()->presetRow()->isVisibleTo(editor));

    editor->presetEditor()->fadeSwitch()->click();
    runMainQueue(5);
    EXPECT_TRUE(state->values().sceneFade.isEnabled);
    EXPECT_EQ(undoName(), "Change Fade");
    EXPECT_EQ(editor->presetEditor()->presetPopup()->currentText(), "Just enough");
    for (auto* section : editor->sections()) EXPECT_TRUE(section->isVisibleTo(editor) && section->isExpanded());
    const double shown[] = {45, 35, 65, 5, 80, 65, 150, 124, 0.6};
    ASSERT_EQ(editor->fields().size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(editor->fields()[i]->value(), shown[i], 1e-9) << i;

    // A scrub of "X %" is one step; the canvas sees the preview meanwhile.
    const size_t before = undoCount();
    auto* x = editor->fields()[0];
    x->beginDrag();
    x->dragBy(20);  // 20 points × 0.0025 × 100 = 5
    x->dragBy(60);
    EXPECT_NEAR(effectiveSceneFade(*state).focusX, 0.6, 1e-9);
    EXPECT_EQ(state->values().sceneFade.focusX, 0.45) << "the document keeps the committed value while dragging";
    x->endDrag();
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_NEAR(state->values().sceneFade.focusX, 0.6, 1e-9);
    undo();
    EXPECT_EQ(state->values().sceneFade.focusX, 0.45);

    // A typed value is stored at once with its own step.
    editor->fields()[3]->enterValue(20);
    EXPECT_NEAR(state->values().sceneFade.start, 0.2, 1e-12);
    EXPECT_EQ(undoCount(), before + 1);

    // A drag in the diagram moves the area as one step.
    auto* diagram = editor->diagram();
    ASSERT_TRUE(diagram);
    const QRectF box = diagram->diagramRect();
    const auto g = diagram->geometry();
    const QPointF inside = box.topLeft() + g.center + QPointF(-40, -10);
    EXPECT_EQ(diagram->cursorAt(inside - box.topLeft()), SceneFadeDiagramCursor::openHand);
    press(diagram, inside);
    drag(diagram, inside + QPointF(4, 0));
    drag(diagram, inside + QPointF(40, 0));
    EXPECT_EQ(diagram->cursorAt(inside - box.topLeft()), SceneFadeDiagramCursor::closedHand);
    release(diagram, inside + QPointF(40, 0));
    EXPECT_NEAR(state->values().sceneFade.focusX, 0.45 + 40 / box.width(), 1e-9);
    EXPECT_EQ(undoCount(), before + 2);
    EXPECT_FALSE(state->values().sceneFadePreview->settings.get());

    // A press on nothing starts no preview and changes nothing.
    const auto settled = state->values().sceneFade;
    const QPointF corner = box.bottomRight() - QPointF(2, 2);
    ASSERT_EQ(diagram->geometry().target(corner - box.topLeft()), std::nullopt);
    press(diagram, corner);
    drag(diagram, corner - QPointF(30, 20));
    release(diagram, corner - QPointF(30, 20));
    EXPECT_EQ(state->values().sceneFade, settled);
    EXPECT_EQ(undoCount(), before + 2);

    // Leaving the page in the middle of a scrub keeps the value reached.
    auto* height = editor->fields()[7];
    height->beginDrag();
    height->dragBy(40);  // +10 points of 300 % range × 0.0025
    view.setFadeEditorShown(false);
    runMainQueue(5);
    EXPECT_FALSE(state->values().sceneFadePreview->settings.get());
    EXPECT_NEAR(state->values().sceneFade.height, 1.24 + 40 * 0.0025 * 300 / 100, 1e-9);
    EXPECT_EQ(undoCount(), before + 3);
}

TEST_F(FormatSidebarTest, TheFadePresetsReplaceAllValuesAndCustomOpensTheEditor) {
    assemble("phone");
    FormatSidebarView view(shared);
    view.resize(320, 1400);
    view.show();
    view.panel("background")->setExpanded(true);
    runMainQueue(5);
    // The background panel's control edits the committed fade and has the gear button.
    SceneFadePresetEditor* control = nullptr;
    for (auto* candidate : view.findChildren<SceneFadePresetEditor*>())
        if (candidate->customizeButton()) control = candidate;
    ASSERT_TRUE(control);
    control->fadeSwitch()->click();
    ASSERT_TRUE(control->presetRow()->isVisibleTo(control));
    ASSERT_TRUE(control->presetPopup()->choose(QString("aLot")));
    const auto lot = state->values().sceneFade;
    EXPECT_EQ(lot, *sceneFadeSettings(SceneFadePreset::aLot));
    EXPECT_EQ(lot.start, -0.1);
    EXPECT_EQ(undoName(), "Change Fade");

    // "Custom" calls the configure action (the Fade page opens) and leaves the values alone.
    EXPECT_EQ(control->presetPopup()->currentText(), "A lot");
    ASSERT_TRUE(control->presetPopup()->choose(QString("custom")));
    runMainQueue(5);
    EXPECT_EQ(state->values().sceneFade, lot);
    EXPECT_TRUE(view.showsFadeEditor());

    // Inside the fade editor "Custom" cannot be chosen, and values of no preset show "Custom".
    auto* editor = view.findChild<SceneFadeEditor*>();
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->presetEditor()->customizeButton());
    EXPECT_FALSE(editor->presetEditor()->presetPopup()->choose(QString("custom")));
    auto changed = lot;
    changed.blur = 0.0121;
    state->setSceneFade(changed);
    editor->refresh();
    EXPECT_EQ(editor->presetEditor()->presetPopup()->currentText(), "Custom");
}

TEST(SceneFadeDiagram, RatioFollowsTheCanvasAspect) {
    auto state = PivoraState::make();
    for (bool flipped : {false, true}) {
        state->mutableValues().aspectRatio = std::make_shared<AspectRatio>(
            "16:9", std::nullopt, std::nullopt, 16, 9, false, AspectCategory::generic, flipped);
        EXPECT_NEAR(sceneFadeDiagramRatio(*state), flipped ? 9.0 / 16 : 16.0 / 9, 1e-12);
    }
}

}  // namespace
}  // namespace pivora
