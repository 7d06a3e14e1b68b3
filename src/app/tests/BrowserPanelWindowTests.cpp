// A website captured onto a browser window from the sidebar, through the application's own wiring:
// the address is typed into the inspector, Return captures the page from a loopback server, the page
// lands on the device's screen as one undo step, and saving and reopening keeps both.
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/WindowController.h"
#include "app/tests/WindowTestSupport.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/tests/TestSupport.h"
#include "model/screens/DeviceScreenContentUnit.h"
#include "platform/foundation/UndoManager.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceWebCapture.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/editors/SelectedDeviceScreenEditor.h"
#include "ui/editors/SelectedDeviceSidebarEditor.h"
#include "ui/format/BrowserDevicePanel.h"
#include "ui/format/FormatSidebarController.h"
#include "ui/format/SidebarControls.h"

namespace pivora {
namespace {

// Serves one page, a green field under a blue band 100 points high, to every request.
class PageServer {
public:
    PageServer() {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (auto* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    const QByteArray body = "<html><body style='margin:0;background:#00c000'>"
                                            "<div style='height:100px;background:#0000ff'></div></body></html>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + "/"; }

private:
    QTcpServer m_server;
};

void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
}

bool isGreen(QRgb c) { return qGreen(c) > 150 && qRed(c) < 60 && qBlue(c) < 60; }
bool isBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }

class BrowserInspectorWindowTest : public testing::AppWindowTest {};

TEST_F(BrowserInspectorWindowTest, TypedAddressIsCapturedOntoTheScreenAndSurvivesSaving) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* controller = testing::windowOf(document);
    ASSERT_TRUE(controller);
    auto* sidebar = controller->window()->findChild<FormatSidebarController*>("formatSidebar");
    ASSERT_TRUE(sidebar);
    auto* view = sidebar->sidebarView();
    auto state = document->shared()->pivoraState();

    ASSERT_TRUE(view->addDevice("browser"));
    ASSERT_TRUE(testing::runUntil([&] { return state->values().shownDevices.size() == 2; }));
    auto browser = std::dynamic_pointer_cast<Device>(state->values().shownDevices.back());
    ASSERT_TRUE(browser);
    ASSERT_TRUE(browser->isBrowserWindowDevice());
    state->setSelectedDevice(browser);
    testing::drainMainQueue();
    auto* page = view->deviceEditor();
    ASSERT_TRUE(page);
    page->section("screen")->setExpanded(true);
    page->section("appearance")->setExpanded(true);
    testing::drainMainQueue();
    ASSERT_TRUE(page->browserInspector()) << "the appearance section carries the chrome's settings";
    ASSERT_TRUE(page->screenEditor());
    auto* inspector = page->screenEditor()->browserInspector();
    ASSERT_TRUE(inspector);
    EXPECT_EQ(inspector->addressField()->text(), "example.com");

    // Typing stores the address once the typing pauses; Return then captures it.
    PageServer server;
    auto* field = inspector->addressField();
    field->setFocus();
    field->selectAll();
    typeText(field, QString::fromStdString(server.address()));
    ASSERT_TRUE(testing::runUntil([&] { return browser->browserSettings().address == server.address(); }));
    testing::drainMainQueue();
    const size_t steps = state->undoManager()->undoCount();
    const auto before = state->primaryScreenContentUnit(browser->id(), state->sceneTime());
    pressKey(field, Qt::Key_Return);
    EXPECT_TRUE(browser->webCapture().task) << "Return starts a capture";
    ASSERT_TRUE(testing::runUntil([&] {
        const auto unit = state->primaryScreenContentUnit(browser->id(), state->sceneTime());
        return !browser->webCapture().task && unit && unit->content.asImage() &&
               unit->content.asImage()->websiteCaptureURL == server.address();
    })) << browser->webCapture().status.get().message;
    EXPECT_EQ(browser->webCapture().status.get(), BrowserCaptureStatus::idle());
    testing::drainMainQueue();

    // The page is on the device's screen: the blue band above the green field.
    const auto shown = browser->currentScreenImage();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(isBlue(shown->pixel(shown->width() / 2, 4))) << std::hex << shown->pixel(shown->width() / 2, 4);
    EXPECT_TRUE(isGreen(shown->pixel(shown->width() / 2, shown->height() - 4)))
        << std::hex << shown->pixel(shown->width() / 2, shown->height() - 4);

    // One undo step takes the page off again and keeps the typed address.
    EXPECT_EQ(state->undoManager()->undoCount(), steps + 1);
    state->undoManager()->undo();
    testing::drainMainQueue();
    const auto undone = state->primaryScreenContentUnit(browser->id(), state->sceneTime());
    EXPECT_EQ(bool(undone), bool(before));
    EXPECT_TRUE(!undone || !undone->content.asImage() || !undone->content.asImage()->websiteCaptureURL);
    EXPECT_EQ(browser->browserSettings().address, server.address());
    state->undoManager()->redo();
    testing::drainMainQueue();

    QTemporaryDir folder;
    const std::string deviceID = browser->id();
    auto reopened = testing::saveCloseAndReopen(*delegate, document, folder.path().toStdString(), "Website");
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(testing::runUntil([&] { return testing::assembled(reopened); }));
    auto again = reopened->shared()->pivoraState();
    const auto& states = again->values().deviceStates;
    ASSERT_TRUE(states.count(deviceID));
    ASSERT_TRUE(states.at(deviceID).browser);
    EXPECT_EQ(states.at(deviceID).browser->address, server.address());
    const auto unit = again->primaryScreenContentUnit(deviceID, again->sceneTime());
    ASSERT_TRUE(unit);
    ASSERT_TRUE(unit->content.asImage());
    EXPECT_EQ(unit->content.asImage()->websiteCaptureURL, server.address());
    const auto& saved = *unit->content.asImage()->image;
    EXPECT_TRUE(isBlue(saved.pixel(saved.width() / 2, 4)));
    EXPECT_TRUE(isGreen(saved.pixel(saved.width() / 2, saved.height() - 4)));
}

}  // namespace
}  // namespace pivora
