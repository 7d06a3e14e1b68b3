// Answers the modal windows a step brings up (panels, questions) as a user would, so that tests drive
// the application's own dialogs instead of hooks that replace them.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace pivora::testing {

class ModalDriver {
public:
    // Each answer handles the next modal window that comes up, in order; it answers true once it closed it.
    using Answer = std::function<bool(QWidget* modal)>;

    explicit ModalDriver(std::deque<Answer> answers) : state_(std::make_shared<State>()) {
        state_->answers = std::move(answers);
        auto state = state_;
        state->timer.setInterval(20);
        QObject::connect(&state->timer, &QTimer::timeout, [state] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                state->unanswered.invalidate();
                return;
            }
            if (!state->answers.empty() && state->answers.front()(modal)) {
                state->answers.pop_front();
                ++state->answered;
                return;
            }
            // A window nobody expected would hold the test for ever: it is closed after a while and
            // counted, so the test fails instead.
            if (!state->unanswered.isValid()) state->unanswered.start();
            if (state->unanswered.elapsed() > 3000) {
                ++state->unexpected;
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                else modal->close();
                state->unanswered.invalidate();
            }
        });
        state->timer.start();
    }
    ~ModalDriver() {
        state_->timer.stop();
        EXPECT_EQ(state_->unexpected, 0) << "a modal window came up that the test did not expect";
    }
    int answered() const { return state_->answered; }

    // A file panel: chooses path (or cancels with an empty path).
    static Answer filePanel(const QString& path) {
        return [path](QWidget* modal) {
            auto* panel = qobject_cast<QFileDialog*>(modal);
            if (!panel) return false;
            if (path.isEmpty()) {
                panel->reject();
            } else {
                // Typed as a user would: the folder chosen, then the name in the name field.
                const QFileInfo info(path);
                panel->setDirectory(info.absolutePath());
                if (auto* field = panel->findChild<QLineEdit*>("fileNameEdit")) field->setText(info.fileName());
                else panel->selectFile(path);
                QMetaObject::invokeMethod(panel, "accept", Qt::DirectConnection);
            }
            return true;
        };
    }
    // A question: clicks the button titled title, noting the question's text.
    static Answer button(const QString& title, QString* text = nullptr) {
        return [title, text](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return false;
            for (QAbstractButton* each : box->buttons()) {
                if (each->text() != title) continue;
                if (text) *text = box->text();
                each->click();
                return true;
            }
            return false;
        };
    }

private:
    struct State {
        std::deque<Answer> answers;
        QTimer timer;
        QElapsedTimer unanswered;
        int answered = 0;
        int unexpected = 0;
    };
    std::shared_ptr<State> state_;
};

// The visible alerts the application shows (they do not wait), newest last.
inline std::vector<QMessageBox*> visibleAlerts() {
    std::vector<QMessageBox*> alerts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->objectName() == "alert" && box->isVisible()) alerts.push_back(box);
    }
    return alerts;
}

inline void closeAlerts() {
    for (QMessageBox* box : visibleAlerts()) box->close();
}

}  // namespace pivora::testing
