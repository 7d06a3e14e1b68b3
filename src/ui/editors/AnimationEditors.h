// The animation editors of the sidebar for what is selected on the timeline:
//
// - `easingCurveIcon`: a small drawing of an easing's curve, shown beside each menu entry.
// - `EasingPickerView`: the easing of every selected camera keyframe or device move at once; shows a
//   disabled "Mixed" while they disagree and reports the highlighted entry for a live preview.
// - `AnimationTimingControls`: the duration ("Dur", 0.1 to 10 s) and "Jump Cut" of one item.
// - `AnimationSidebarEditor`: the picker, then, for one selected item, its timing controls.
//
// The editors change the selected items (shared with the document) in place and report each change
// through `propsChanged`, which the host turns into the document's notification. Main thread only.
#pragma once

#include <QComboBox>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "timeline/Easing.h"
#include "util/Binding.h"

class QCheckBox;

namespace pivora {

class InspectorField;
class TimelineInspectableKeyframe;

QIcon easingCurveIcon(const Easing& easing);

using InspectableItems = std::vector<std::shared_ptr<TimelineInspectableKeyframe>>;

class EasingPickerView : public QComboBox {
    Q_OBJECT
public:
    EasingPickerView(std::function<InspectableItems()> items, std::function<void(EasingRef)> previewEasing,
                     std::function<void()> changed, QWidget* parent = nullptr);
    // Shows the items' easing again.
    void refresh();
    // Sets the easing on every selected item as the user's choice.
    void chooseEasing(const EasingRef& easing);
    static constexpr const char* mixedTitle = "Mixed";

private:
    std::function<InspectableItems()> m_items;
    std::function<void(EasingRef)> m_preview;
    std::function<void()> m_changed;
    bool m_updating = false;
};

// One easing through a binding (the span units store only its name).
class SingleEasingPickerView : public QComboBox {
    Q_OBJECT
public:
    SingleEasingPickerView(Binding<EasingRef> easing, std::function<void()> changed, QWidget* parent = nullptr);
    void refresh();
    void chooseEasing(const EasingRef& easing);

private:
    Binding<EasingRef> m_easing;
    std::function<void()> m_changed;
    bool m_updating = false;
};

class AnimationTimingControls : public QWidget {
    Q_OBJECT
public:
    AnimationTimingControls(Binding<double> duration, Binding<bool> isJumpcut, std::function<void()> propsChanged,
                            QWidget* parent = nullptr);
    void refresh();
    InspectorField* durationField() const { return m_duration; }
    QCheckBox* jumpCutToggle() const { return m_jumpCut; }

private:
    Binding<double> m_durationBinding;
    Binding<bool> m_jumpCutBinding;
    std::function<void()> m_propsChanged;
    InspectorField* m_duration = nullptr;
    QCheckBox* m_jumpCut = nullptr;
};

class AnimationSidebarEditor : public QWidget {
    Q_OBJECT
public:
    AnimationSidebarEditor(std::function<InspectableItems()> items, std::function<void(EasingRef)> previewEasing,
                           std::function<void()> propsChanged, QWidget* parent = nullptr);
    void refresh();
    EasingPickerView* easingPicker() const { return m_picker; }
    // Present only while exactly one item is selected.
    AnimationTimingControls* timingControls() const { return m_timing; }

private:
    std::function<InspectableItems()> m_items;
    std::function<void()> m_propsChanged;
    EasingPickerView* m_picker = nullptr;
    AnimationTimingControls* m_timing = nullptr;
    std::weak_ptr<TimelineInspectableKeyframe> m_timedItem;
};

}  // namespace pivora
