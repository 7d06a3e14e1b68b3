#include "ui/shell/StartWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace pivora {

namespace {

constexpr int kPathRole = Qt::UserRole + 1;

void fill(QListWidget* list, const std::vector<StartWindow::Entry>& entries) {
    list->clear();
    for (const auto& entry : entries) {
        auto* item = new QListWidgetItem(QString::fromStdString(entry.title), list);
        item->setData(kPathRole, QString::fromStdString(entry.path));
        item->setToolTip(QString::fromStdString(entry.path));
    }
}

QPushButton* button(const QString& title, const char* name, QWidget* parent) {
    auto* result = new QPushButton(title, parent);
    result->setObjectName(name);
    return result;
}

}  // namespace

StartWindow::StartWindow(Actions actions, QWidget* parent) : QWidget(parent, Qt::Window), actions_(std::move(actions)) {
    setObjectName("splashWindow");
    setWindowTitle("Welcome to Pivora");
    resize(760, 460);

    auto* root = new QHBoxLayout(this);
    auto* side = new QVBoxLayout;
    auto* title = new QLabel("Pivora", this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    title->setFont(big);
    side->addWidget(title);
    side->addWidget(new QLabel("Make still and animated device mock-ups.", this));
    side->addSpacing(16);
    auto* newDocument = button("New Document", "newDocumentButton", this);
    auto* open = button("Open…", "openButton", this);
    auto* loadTemplate = button("Open Template File…", "loadTemplateButton", this);
    side->addWidget(newDocument);
    side->addWidget(open);
    side->addWidget(loadTemplate);
    side->addStretch(1);
    root->addLayout(side, 1);

    auto* lists = new QVBoxLayout;
    lists->addWidget(new QLabel("My Templates", this));
    templates_ = new QListWidget(this);
    templates_->setObjectName("templatesList");
    lists->addWidget(templates_, 1);
    lists->addWidget(new QLabel("Recent Documents", this));
    recents_ = new QListWidget(this);
    recents_->setObjectName("recentsList");
    lists->addWidget(recents_, 1);
    root->addLayout(lists, 2);

    // The window stays up while a choice runs: a cancelled panel or a file that cannot be opened leaves
    // the user here with the reason, and the application hides the window once a document is open.
    auto run = [](const std::function<void()>& action) {
        if (action) action();
    };
    connect(newDocument, &QPushButton::clicked, this, [this, run] { run(actions_.newDocument); });
    connect(open, &QPushButton::clicked, this, [this, run] { run(actions_.showOpenPanel); });
    connect(loadTemplate, &QPushButton::clicked, this, [this, run] { run(actions_.loadTemplate); });
    connect(recents_, &QListWidget::itemActivated, this, [this, run](QListWidgetItem* item) {
        const std::string path = item->data(kPathRole).toString().toStdString();
        if (actions_.openDocument) run([this, path] { actions_.openDocument(path); });
    });
    connect(templates_, &QListWidget::itemActivated, this, [this, run](QListWidgetItem* item) {
        const std::string path = item->data(kPathRole).toString().toStdString();
        if (actions_.openTemplate) run([this, path] { actions_.openTemplate(path); });
    });
    reload();
}

void StartWindow::reload() {
    fill(recents_, actions_.recentDocuments ? actions_.recentDocuments() : std::vector<Entry>{});
    fill(templates_, actions_.libraryTemplates ? actions_.libraryTemplates() : std::vector<Entry>{});
}

void StartWindow::showEvent(QShowEvent* event) {
    reload();
    QWidget::showEvent(event);
}

// ---- EmailAskerWindow --------------------------------------------------------------------------

EmailAskerWindow::EmailAskerWindow(Submit submit, QWidget* parent)
    : QWidget(parent, Qt::Window), submit_(std::move(submit)) {
    setObjectName("emailAskerWindow");
    setWindowTitle("Welcome to Pivora");
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel("Enter your e-mail address to get tips, tutorials and news about Pivora.", this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    field_ = new QLineEdit(this);
    field_->setObjectName("emailField");
    field_->setPlaceholderText("you@example.com");
    layout->addWidget(field_);
    status_ = new QLabel(this);
    status_->setObjectName("statusLabel");
    status_->setWordWrap(true);
    layout->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    skip_ = button("Not Now", "skipButton", this);
    continue_ = button("Continue", "continueButton", this);
    continue_->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(skip_);
    buttons->addWidget(continue_);
    layout->addLayout(buttons);

    connect(skip_, &QPushButton::clicked, this, [this] {
        close();
        emit finished(stored_);
    });
    connect(continue_, &QPushButton::clicked, this, &EmailAskerWindow::continueClicked);
    connect(field_, &QLineEdit::returnPressed, this, &EmailAskerWindow::continueClicked);
}

void EmailAskerWindow::showStatus(const QString& text) {
    status_->setText(text);
    // The window grows to the message's wrapped height instead of cutting it off.
    layout()->activate();
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height()) resize(width(), needed);
}

void EmailAskerWindow::continueClicked() {
    if (stored_) {
        close();
        emit finished(true);
        return;
    }
    const Outcome outcome = submit_ ? submit_(field_->text().toStdString()) : Outcome{};
    if (outcome.refusal) {
        showStatus(QString::fromStdString(*outcome.refusal));
        return;
    }
    stored_ = true;
    if (outcome.sendFailure) {
        // The address is kept; say plainly that it has not gone out, and let the user go on.
        showStatus(QString::fromStdString("Thanks, your address is saved. It has not been sent yet: " +
                                          *outcome.sendFailure));
        field_->setEnabled(false);
        skip_->hide();
        continue_->setText("Done");
        return;
    }
    close();
    emit finished(true);
}

}  // namespace pivora
