#include "platform/foundation/Published.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pivora;

namespace {
struct State : ObservableObject {
    Published<int> count{this, 1};
    Published<std::string> name{this, "Untitled"};
};
}  // namespace

TEST(Published, ObjectWillChangeFiresBeforeTheValueIsStored) {
    State state;
    std::vector<std::string> log;
    AnyCancellable willChange = state.objectWillChange.sink([&] { log.push_back("will:" + std::to_string(*state.count)); });
    AnyCancellable field = state.count.sinkChanges([&](const int& v) {
        log.push_back("new:" + std::to_string(v) + " stored:" + std::to_string(state.count.get()));
    });
    state.count = 5;
    EXPECT_EQ(state.count.get(), 5);
    EXPECT_EQ(log, (std::vector<std::string>{"will:1", "new:5 stored:1"}));

    state.name = "Device";
    EXPECT_EQ(log.size(), 3u);  // one will-change for the other field too
    EXPECT_EQ(log.back(), "will:5");
}

TEST(Published, SinkGetsCurrentValueThenChangesUntilCancelled) {
    State state;
    std::vector<int> seen;
    AnyCancellable c = state.count.sink([&](const int& v) { seen.push_back(v); });
    state.count = 2;
    c.cancel();
    state.count = 3;
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    state.count.modify([](int& v) { v += 10; });
    EXPECT_EQ(*state.count, 13);
}

TEST(Subjects, PassthroughAndCurrentValue) {
    PassthroughSubject<std::string> subject;
    std::vector<std::string> got;
    {
        AnyCancellable c = subject.sink([&](const std::string& s) { got.push_back(s); });
        subject.send("a");
        EXPECT_EQ(subject.subscriberCount(), 1u);
    }  // destroying the cancellable ends the subscription
    subject.send("b");
    EXPECT_EQ(got, (std::vector<std::string>{"a"}));
    EXPECT_EQ(subject.subscriberCount(), 0u);

    CurrentValueSubject<int> current(7);
    std::vector<int> values;
    CancellableSet bin;
    current.sink([&](const int& v) { values.push_back(v); }).store(bin);
    current.send(8);
    EXPECT_EQ(current.value(), 8);
    bin.clear();
    current.send(9);
    EXPECT_EQ(values, (std::vector<int>{7, 8}));
}

TEST(Subjects, SubscriberCancelledDuringSendIsSkipped) {
    PassthroughSubject<void> subject;
    int first = 0, second = 0;
    AnyCancellable b;
    AnyCancellable a = subject.sink([&] {
        ++first;
        b.cancel();
    });
    b = subject.sink([&] { ++second; });
    subject.send();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(Subjects, CancellableOutlivingItsSubjectIsSafe) {
    AnyCancellable c;
    {
        PassthroughSubject<int> subject;
        c = subject.sink([](const int&) {});
    }
    c.cancel();
    EXPECT_FALSE(c.isActive());
}
