#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/Shared.h"
#include "platform/foundation/NotificationCenter.h"
#include "state/PivoraState.h"
#include "ui/timeline/FrontDocumentScene.h"

#include "ui/tests/TestApplication.h"
#include <QApplication>

#include <gtest/gtest.h>

namespace pivora {
namespace {

TEST(FrontDocumentScene, PostsChangedSceneOnTheFrontDocumentOnly) {
    testing::ensureTestApplication();
    auto& controller = DocumentController::shared();
    while (!controller.documents().empty()) controller.removeDocument(controller.documents().front().get());
    postFrontDocumentSceneChanged();  // no document: nothing to do

    auto back = Document::make(), front = Document::make();
    controller.addDocument(back);
    controller.addDocument(front);
    controller.bringToFront(front);
    std::vector<std::string> frontNames, backNames;
    std::vector<bool> objectEmpty;
    auto a = front->shared()->notificationCenter()->addObserver("", [&](const Notification& n) {
        frontNames.push_back(n.name);
        if (n.name == "canvas.changedScene") objectEmpty.push_back(!n.object.has_value());
    });
    auto b = back->shared()->notificationCenter()->addObserver("", [&](const Notification& n) { backNames.push_back(n.name); });

    postFrontDocumentSceneChanged();
    // The scene change marks the document changed first, then is posted, without a scene set.
    EXPECT_EQ(frontNames, (std::vector<std::string>{"rs.documentWasChanged", "canvas.changedScene"}));
    EXPECT_EQ(objectEmpty, std::vector<bool>{true});
    EXPECT_TRUE(backNames.empty());

    front->shared()->notificationCenter()->removeObserver(a);
    back->shared()->notificationCenter()->removeObserver(b);
    controller.removeDocument(front.get());
    controller.removeDocument(back.get());
}

}  // namespace
}  // namespace pivora
