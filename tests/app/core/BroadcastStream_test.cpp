/*
 * Checks when and to whom BroadcastStream delivers its values. add() returns before a listener
 * runs, and the values arrive once the event loop turns, so the tests spin the loop with
 * spinUntil() until the expected count is reached. Where nothing more may come, settle() gives
 * stray deliveries time to show up.
 */
#include "app/core/BroadcastStream.h"
#include "tests/support/Async.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

using halvane::test::spinUntil;
using namespace std::chrono_literals;

namespace {

// Lets the event loop run for a while, for checks that nothing more arrives.
void settle() {
    // The condition is never true, so this always runs for the full 50 ms.
    spinUntil([] { return false; }, 50ms);
}

std::string text(const QStringList& lines) {
    return lines.join('\n').toStdString();
}

TEST(BroadcastStream, ValuesArriveLaterInTheOrderTheyWereAddedAcrossStreams) {
    BroadcastStream<int> numbers;
    BroadcastStream<QString> words;
    QObject scope;
    QStringList received;
    numbers.listen(&scope, [&](int n) { received << QString::number(n); });
    words.listen(&scope, [&](const QString& w) { received << w; });

    numbers.add(1);
    words.add("two");
    numbers.add(3);
    EXPECT_TRUE(received.isEmpty()) << "delivered inside add";
    ASSERT_TRUE(spinUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(text(received), text({"1", "two", "3"}));
}

// Who receives a value is settled when it is added: a listener that comes between the adding
// and the arrival does not get it, one that leaves in between does not either.
TEST(BroadcastStream, ValueReachesOnlyTheListenersOfItsMomentThatStillListen) {
    BroadcastStream<int> stream;
    QObject scope;
    QList<int> early, late, cut;
    stream.listen(&scope, [&](int n) { early << n; });
    // Keeps the connection so that this one listener can be removed while the others on the same
    // scope stay.
    const QMetaObject::Connection leaving = stream.listen(&scope, [&](int n) { cut << n; });
    QList<int> gone;
    auto goneScope = std::make_unique<QObject>();
    stream.listen(goneScope.get(), [&](int n) { gone << n; });

    stream.add(1);
    stream.listen(&scope, [&](int n) { late << n; });
    QObject::disconnect(leaving);
    // Destroying the scope object ends its listener, even with the value 1 still on its way.
    goneScope.reset();
    stream.add(2);

    ASSERT_TRUE(spinUntil([&] { return early.size() == 2; }));
    // Two values in `early` say nothing about the other lists, so wait for wrong deliveries before
    // checking them.
    settle();
    EXPECT_EQ(early, QList<int>({1, 2}));
    EXPECT_EQ(late, QList<int>({2}));
    EXPECT_TRUE(cut.isEmpty());
    EXPECT_TRUE(gone.isEmpty());
}

TEST(BroadcastStream, ClosedStreamDeliversWhatCameBeforeAndDropsTheRest) {
    BroadcastStream<int> stream;
    QList<int> received;
    stream.listen([&](int n) { received << n; });
    stream.add(1);
    stream.close();
    // Adding after close() is allowed and has no effect, while the 1 added earlier still arrives.
    stream.add(2);
    EXPECT_TRUE(stream.isClosed());
    ASSERT_TRUE(spinUntil([&] { return received.size() == 1; }));
    settle();
    EXPECT_EQ(received, QList<int>({1}));
}

TEST(BroadcastStream, ValueAddedWhileDeliveringComesInALaterTurn) {
    BroadcastStream<int> stream;
    QList<int> received;
    stream.listen([&](int n) {
        received << n;
        // Only the first value triggers another add; without the condition each delivery would
        // cause the next one.
        if (n == 1) {
            stream.add(2);
            EXPECT_EQ(received, QList<int>({1})) << "delivered inside add";
        }
    });
    stream.add(1);
    ASSERT_TRUE(spinUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, QList<int>({1, 2}));
}

} // namespace
