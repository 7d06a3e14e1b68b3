// Carries a toolbar item's enabled flag to the control inside it, so that disabling the item (toolbar
// validation, or the opening window while a document loads) greys out and blocks its button at once.
#pragma once

#include <QObject>

namespace pivora {

class ToolbarItemAvailability : public QObject {
    Q_OBJECT
public:
    explicit ToolbarItemAvailability(bool enabled = true, QObject* parent = nullptr)
        : QObject(parent), isEnabled_(enabled) {}
    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled) {
        if (enabled == isEnabled_) return;
        isEnabled_ = enabled;
        emit enabledChanged(enabled);
    }

signals:
    void enabledChanged(bool enabled);

private:
    bool isEnabled_;
};

}  // namespace pivora
