// Software updates. Pivora on this system is updated by the system's package manager, so the updater
// answers every check with "not available on this system"; the launch sequence and the menu still go
// through it, so that an updater can plug in where one exists.
#pragma once

#include <string>

namespace pivora {

class SoftwareUpdater {
public:
    virtual ~SoftwareUpdater() = default;
    static constexpr const char* notAvailableMessage = "Software updates are not available on this system.";

    // Starts background checks (twenty seconds after launch).
    virtual void startUpdater() { started_ = true; }
    bool isStarted() const { return started_; }
    virtual bool automaticallyChecksForUpdates() const { return false; }
    // A check the user asked for: the sentence to show.
    virtual std::string checkForUpdates() { return notAvailableMessage; }
    // A background check: nothing to report here.
    virtual void checkForUpdatesInBackground() {}

private:
    bool started_ = false;
};

}  // namespace pivora
