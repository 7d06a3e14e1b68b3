#include "ui/format/GettingStartedView.h"

#include "platform/foundation/UserDefaults.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace pivora {

const std::vector<TutorialSet>& TutorialSet::gettingStarted() {
    static const std::vector<TutorialSet> sets{
        {"Importing", "Drop a screenshot or a video onto a device, or use Choose… in its Screen section."},
        {"Move camera", "Drag on the canvas to orbit, scroll to zoom; the Camera panel takes exact values."},
        {"Animating", "Move the playhead, change the camera or a device: keyframes appear on the timeline."},
        {"Exporting", "Export a still or a movie from the File menu or the export button."},
    };
    return sets;
}

DismissedInfo DismissedInfo::load() {
    DismissedInfo info;
    const auto stored = UserDefaults::standard().object(defaultsKey);
    if (!stored || !stored->is_object()) return info;
    info.gettingStartedSidebar = stored->value("gettingStartedSidebar", false);
    info.explosionsMiniOOBE = stored->value("explosionsMiniOOBE", false);
    return info;
}

void DismissedInfo::store() const {
    UserDefaults::standard().setObject(
        defaultsKey, {{"gettingStartedSidebar", gettingStartedSidebar}, {"explosionsMiniOOBE", explosionsMiniOOBE}});
}

std::vector<std::string> GettingStartedView::completedSets() {
    std::vector<std::string> done;
    const auto stored = UserDefaults::standard().object(checklistKey);
    if (stored && stored->is_array())
        for (const auto& title : *stored)
            if (title.is_string()) done.push_back(title.get<std::string>());
    return done;
}

GettingStartedView::GettingStartedView(std::vector<TutorialSet> sets, Binding<bool> dismissed, QWidget* parent)
    : QWidget(parent), m_sets(std::move(sets)), m_dismissed(std::move(dismissed)) {
    setObjectName("gettingStarted");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const auto done = completedSets();
    for (const auto& set : m_sets) {
        auto* row = new QHBoxLayout;
        auto* check = new QCheckBox(QString::fromStdString(set.title), this);
        check->setChecked(std::find(done.begin(), done.end(), set.title) != done.end());
        check->setToolTip(QString::fromStdString(set.hint));
        const std::string title = set.title;
        connect(check, &QCheckBox::toggled, this, [title](bool on) {
            auto titles = completedSets();
            std::erase(titles, title);
            if (on) titles.push_back(title);
            UserDefaults::standard().setObject(checklistKey, titles);
        });
        row->addWidget(check);
        column->addLayout(row);
        auto* hint = new QLabel(QString::fromStdString(set.hint), this);
        hint->setWordWrap(true);
        hint->setForegroundRole(QPalette::PlaceholderText);
        hint->setContentsMargins(22, 0, 0, 4);
        column->addWidget(hint);
        m_checks.push_back(check);
    }
    m_dismiss = new QPushButton("Dismiss", this);
    m_dismiss->setObjectName("dismissGettingStarted");
    m_dismiss->setToolTip("Hide Getting Started");
    connect(m_dismiss, &QPushButton::clicked, this, [this] { m_dismissed.write(true); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_dismiss);
    column->addLayout(buttons);
}

}  // namespace pivora
