// The start window and the e-mail request, the two windows Pivora shows instead of an empty
// document. The start window offers a new document, the Open panel, a template file, the user's
// template library and the recent documents; what each choice does is the application's, handed in
// as `StartWindow::Actions`. The window does not hide itself: the application hides it once a document
// opened, so a choice that fails or is cancelled leaves it in place. The e-mail request asks a new user for an address once; what it does with
// it is handed in as `EmailAskerWindow::submit`. Both are top-level widgets owned by the application
// delegate; the start window is made once per run and reused.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace pivora {

class StartWindow : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        std::string title;
        std::string path;
    };
    struct Actions {
        std::function<void()> newDocument;
        std::function<void()> showOpenPanel;
        std::function<void()> loadTemplate;
        std::function<void(const std::string& path)> openDocument;
        std::function<void(const std::string& path)> openTemplate;
        std::function<std::vector<Entry>()> recentDocuments;
        std::function<std::vector<Entry>()> libraryTemplates;
    };

    explicit StartWindow(Actions actions, QWidget* parent = nullptr);

    // Reads the recent documents and the library templates again.
    void reload();
    QListWidget* recentsList() const { return recents_; }
    QListWidget* templatesList() const { return templates_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Actions actions_;
    QListWidget* recents_ = nullptr;
    QListWidget* templates_ = nullptr;
};

class EmailAskerWindow : public QWidget {
    Q_OBJECT
public:
    // What became of an address: stored (or refused with a sentence), and whether sending failed.
    struct Outcome {
        std::optional<std::string> refusal;      // not stored: the sentence to show
        std::optional<std::string> sendFailure;  // stored, but not sent: the sentence to show
    };
    using Submit = std::function<Outcome(const std::string& address)>;

    explicit EmailAskerWindow(Submit submit, QWidget* parent = nullptr);

    QLineEdit* emailField() const { return field_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* continueButton() const { return continue_; }
    QPushButton* skipButton() const { return skip_; }

signals:
    // The request is over (given or skipped); the window has closed.
    void finished(bool addressGiven);

private:
    void continueClicked();
    void showStatus(const QString& text);

    Submit submit_;
    QLineEdit* field_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* skip_ = nullptr;
    bool stored_ = false;
};

}  // namespace pivora
