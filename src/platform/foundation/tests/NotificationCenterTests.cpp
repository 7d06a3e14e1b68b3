#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace pivora;

TEST(NotificationCenter, DeliversInRegistrationOrderWithObjectAndUserInfo) {
    auto center = std::make_shared<NotificationCenter>();
    std::vector<std::string> calls;
    center->addObserver("rs.documentWasChanged", [&](const Notification& n) {
        ASSERT_NE(n.objectAs<std::string>(), nullptr);
        calls.push_back("a:" + *n.objectAs<std::string>());
        ASSERT_NE(n.value<bool>("affectsEmbeddedScene"), nullptr);
        EXPECT_FALSE(*n.value<bool>("affectsEmbeddedScene"));
        EXPECT_EQ(n.value<int>("affectsEmbeddedScene"), nullptr);  // wrong type reads as absent
        EXPECT_EQ(n.value<bool>("missing"), nullptr);
    });
    center->addObserver("other", [&](const Notification&) { calls.push_back("other"); });
    center->addObserver("rs.documentWasChanged", [&](const Notification&) { calls.push_back("b"); });
    center->addObserver("", [&](const Notification& n) { calls.push_back("all:" + n.name); });

    center->post("rs.documentWasChanged", std::string("Untitled"), {{"affectsEmbeddedScene", false}});
    EXPECT_EQ(calls, (std::vector<std::string>{"a:Untitled", "b", "all:rs.documentWasChanged"}));
}

TEST(NotificationCenter, CentresAreIndependent) {
    auto first = std::make_shared<NotificationCenter>();
    auto second = std::make_shared<NotificationCenter>();
    int firstCount = 0, secondCount = 0;
    first->addObserver("rs.keyframeschanged", [&](const Notification&) { ++firstCount; });
    second->addObserver("rs.keyframeschanged", [&](const Notification&) { ++secondCount; });
    first->post("rs.keyframeschanged");
    EXPECT_EQ(firstCount, 1);
    EXPECT_EQ(secondCount, 0);
    EXPECT_EQ(NotificationCenter::defaultCenter(), NotificationCenter::defaultCenter());
    EXPECT_NE(NotificationCenter::defaultCenter(), first);
}

TEST(NotificationCenter, ObserverRemovedDuringPostIsNotCalledAgain) {
    auto center = std::make_shared<NotificationCenter>();
    std::vector<std::string> calls;
    ObserverToken second;
    ObserverToken first = center->addObserver("n", [&](const Notification&) {
        calls.push_back("first");
        center->removeObserver(second);  // a later observer of the same post
        center->removeObserver(first);   // and itself
    });
    second = center->addObserver("n", [&](const Notification&) { calls.push_back("second"); });
    center->addObserver("n", [&](const Notification&) { calls.push_back("third"); });

    center->post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    calls.clear();
    center->post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"third"}));
    EXPECT_EQ(center->observerCount(), 1u);
}

TEST(NotificationCenter, ObserverAddedDuringPostHearsOnlyLaterPosts) {
    auto center = std::make_shared<NotificationCenter>();
    int added = 0, adds = 0;
    center->addObserver("n", [&](const Notification&) {
        if (adds++ == 0) center->addObserver("n", [&](const Notification&) { ++added; });
    });
    center->post("n");
    EXPECT_EQ(added, 0);
    center->post("n");
    EXPECT_EQ(added, 1);
}

TEST(NotificationCenter, PostsFromManyThreadsWhileObserversChange) {
    auto center = std::make_shared<NotificationCenter>();
    std::atomic<int> count{0};
    center->addObserver("n", [&](const Notification&) { ++count; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                auto token = center->addObserver("n", [](const Notification&) {});
                center->post("n");
                center->removeObserver(token);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(count.load(), 2000);
    EXPECT_EQ(center->observerCount(), 1u);
}

TEST(NotificationObserverBag, RemoveAllStopsEveryBlockAndIsRepeatable) {
    auto hub = std::make_shared<NotificationCenter>();
    auto app = NotificationCenter::defaultCenter();
    const size_t appObservers = app->observerCount();
    int calls = 0;
    NotificationObserverBag bag;
    bag.observe(hub, "rs.sceneTimeChanged", [&](const Notification&) { ++calls; });
    bag.add(app, app->addObserver("templates.store.ready", [&](const Notification&) { ++calls; }));
    EXPECT_EQ(bag.observers().size(), 2u);

    hub->post("rs.sceneTimeChanged");
    app->post("templates.store.ready");
    EXPECT_EQ(calls, 2);

    bag.removeAll();
    EXPECT_TRUE(bag.isEmpty());
    hub->post("rs.sceneTimeChanged");
    app->post("templates.store.ready");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(app->observerCount(), appObservers);
    bag.removeAll();  // harmless on an empty bag
    EXPECT_TRUE(bag.isEmpty());
}

TEST(NotificationObserverBag, DestructionRemovesObservers) {
    auto hub = std::make_shared<NotificationCenter>();
    int calls = 0;
    {
        NotificationObserverBag bag;
        bag.observe(hub, "n", [&](const Notification&) { ++calls; });
        EXPECT_EQ(hub->observerCount(), 1u);
    }
    EXPECT_EQ(hub->observerCount(), 0u);
    hub->post("n");
    EXPECT_EQ(calls, 0);
}

TEST(NotificationObserverBag, KeepsItsCentreAlive) {
    NotificationObserverBag bag;
    std::weak_ptr<NotificationCenter> weak;
    {
        auto hub = std::make_shared<NotificationCenter>();
        weak = hub;
        bag.observe(hub, "n", [](const Notification&) {});
    }
    EXPECT_FALSE(weak.expired());
    bag.removeAll();
    EXPECT_TRUE(weak.expired());
}
