// The getting started checklist of the format sidebar: one row per tutorial set ("Importing",
// "Move camera", "Animating", "Exporting"), each with what to try and a check box the user ticks
// once done (kept in the user defaults under "gettingStartedChecklist"), and a "Dismiss" button
// that writes the `dismissed` binding (the sidebar keeps it in "dsmsinfo" as
// `gettingStartedSidebar`). Main thread only.
#pragma once

#include "util/Binding.h"

#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QPushButton;

namespace pivora {

struct TutorialSet {
    std::string title;
    std::string hint;
    // The four sets the sidebar's checklist shows, in order.
    static const std::vector<TutorialSet>& gettingStarted();
};

// The "dsmsinfo" flags: which one-time hints the user dismissed.
struct DismissedInfo {
    bool gettingStartedSidebar = false;
    bool explosionsMiniOOBE = false;
    static constexpr const char* defaultsKey = "dsmsinfo";
    static DismissedInfo load();
    void store() const;
};

class GettingStartedView : public QWidget {
    Q_OBJECT
public:
    GettingStartedView(std::vector<TutorialSet> sets, Binding<bool> dismissed, QWidget* parent = nullptr);
    static constexpr const char* checklistKey = "gettingStartedChecklist";
    // Titles of the sets ticked as done.
    static std::vector<std::string> completedSets();
    QCheckBox* checkBox(int index) const { return m_checks.at(size_t(index)); }
    QPushButton* dismissButton() const { return m_dismiss; }

private:
    std::vector<TutorialSet> m_sets;
    Binding<bool> m_dismissed;
    std::vector<QCheckBox*> m_checks;
    QPushButton* m_dismiss = nullptr;
};

}  // namespace pivora
