// The sidebar editors of the span units selected on a device's track: lid rotations, screen scrolls
// and levitations. With exactly one unit selected they show its easing, its timing and, for the lid
// of a foldable, its "Opening effect" override; in every case they offer one button that deletes all
// selected units of the kind ("Delete Levitation", "Delete Screen Scrolls", "Delete Lid Rotation").
// Every edit writes a whole changed unit through the document state's operation of the kind, one
// undo step each ("Change Rotation", "Change Screen Scroll", "Change Levitation"). Main thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QPushButton;

namespace pivora {

class AnimationTimingControls;
class PivoraState;
class SingleEasingPickerView;

// The fields the editors show, common to the three unit kinds.
struct SpanUnitFields {
    std::string easingName;
    double duration = 0;
    bool isJumpcut = false;
    std::optional<bool> openingEffectEnabled;  // lid rotations only
};

class SpanUnitSidebarEditor : public QWidget {
    Q_OBJECT
public:
    enum class Kind { lidRotation, screenScroll, levitation };
    struct Access {
        // How many units of the kind are selected, and the one when there is exactly one.
        std::function<size_t()> selectedCount;
        std::function<std::optional<SpanUnitFields>()> single;
        // Writes the single unit with a change applied (one undo step).
        std::function<void(const std::function<void(SpanUnitFields&)>&)> editSingle;
        std::function<void()> remove;
    };
    SpanUnitSidebarEditor(Kind kind, Access access, std::string rotationTitle = "Rotation",
                          bool supportsOpeningEffect = false, QWidget* parent = nullptr);
    void refresh();

    // Which span editor the selection of a device asks for: lid rotations, then screen scrolls, then
    // levitations.
    static std::optional<Kind> kindFor(const PivoraState& state);
    // The editor for the selected device's selected units of that kind.
    static SpanUnitSidebarEditor* make(const std::shared_ptr<PivoraState>& state, Kind kind, QWidget* parent);

    SingleEasingPickerView* easingPicker() const { return m_easing; }
    AnimationTimingControls* timingControls() const { return m_timing; }
    QComboBox* openingEffectPicker() const { return m_openingEffect; }
    QPushButton* deleteButton() const { return m_delete; }

private:
    Kind m_kind;
    Access m_access;
    std::string m_rotationTitle;
    QWidget* m_values = nullptr;
    SingleEasingPickerView* m_easing = nullptr;
    AnimationTimingControls* m_timing = nullptr;
    QComboBox* m_openingEffect = nullptr;
    QPushButton* m_delete = nullptr;
};

}  // namespace pivora
