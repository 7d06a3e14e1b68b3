#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"

namespace pivora::test {

// A hub with its own centre and undo manager that records every notification posted on it.
class TestHub : public PivoraStateDelegate {
public:
    TestHub() {
        undo->setGroupsByEvent(false);
        center->addObserver("", [this](const Notification& n) { posted.push_back(n); });
    }
    std::shared_ptr<NotificationCenter> stateNotificationCenter() override { return center; }
    std::shared_ptr<UndoManager> stateUndoManager() override { return undo; }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& n : posted) result.push_back(n.name);
        return result;
    }

    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    std::vector<Notification> posted;
};

class StateTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = PivoraState::make();
        state->setDelegate(hub);
        hub->posted.clear();
    }
    // Runs one edit as its own undo step.
    template <class F>
    void step(F&& edit) {
        hub->undo->beginUndoGrouping();
        edit();
        hub->undo->endUndoGrouping();
    }

    std::shared_ptr<TestHub> hub = std::make_shared<TestHub>();
    std::shared_ptr<PivoraState> state;
};

}  // namespace pivora::test
