/*
 * Exercises Bloc through a small machine over an int whose handlers write to a journal. Events go
 * in through add and are handled later from the event loop; a handler may publish a state, which
 * is readable at once but signalled later still. The tests therefore spin the loop until the
 * journal, the signal spy or the recorded errors show the result. The error recorder sits in the
 * process-wide ErrorHandler only while a test's fixture exists.
 */
#include "app/core/ErrorHandler.h"
#include "app/state/Bloc.h"
#include "tests/support/Async.h"
#include "tests/support/RecordingLogger.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QStringList>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <utility>

using halvane::test::await;
using halvane::test::RecordingLogger;
using halvane::test::spinUntil;
using namespace std::chrono_literals;

namespace {

class Note {
public:
    // Makes the event types polymorphic, so one held as a Note can be told apart by its run-time
    // type and destroyed properly.
    virtual ~Note() = default;

protected:
    // Protected, so no bare Note can be made or copied out of a derived event, while the derived
    // events themselves stay copyable.
    Note() = default;
    Note(const Note&) = default;
};

// Records its text at once.
class Write : public Note {
public:
    explicit Write(QString text)
        : text(std::move(text)) {}
    QString text;
};

// Records "<text> begins", waits, then records "<text> ends".
class SlowWrite : public Note {
public:
    SlowWrite(QString text, std::chrono::milliseconds wait)
        : text(std::move(text))
        , wait(wait) {}
    QString text;
    std::chrono::milliseconds wait;
};

// Publishes its value as the state.
class Set : public Note {
public:
    explicit Set(int value)
        : value(value) {}
    int value;
};

// Throws, before or after an await.
class Fail : public Note {
public:
    explicit Fail(bool afterAwait)
        : afterAwait(afterAwait) {}
    bool afterAwait;
};

// JournalBloc registers nothing for this type, which is what the test of unhandled events needs.
class NoHandler : public Note {};

// A machine over an int state that writes what its handlers do into `journal`.
class JournalBloc : public Bloc<int, Note> {
    Q_OBJECT
public:
    JournalBloc()
        : Bloc(0) {
        on<Write>([this](const Write& e) { journal << e.text; });
        // The handler returns its task instead of void, so the machine can tell when the work
        // after the await has ended. Closing depends on that.
        on<SlowWrite>([this](const SlowWrite& e) { return slowWrite(e); });
        // The order matters: afterSet runs after publish but still inside the handler, so it sees
        // the new state before the queued signal goes out.
        on<Set>([this](const Set& e) {
            journal << QStringLiteral("set %1").arg(e.value);
            publish(e.value);
            if (afterSet)
                afterSet();
        });
        on<Fail>([this](const Fail& e) { return fail(e); });
    }

    void registerWriteAgain() {
        // The constructor has already registered Write, so this call is always the second
        // registration.
        on<Write>([](const Write&) {});
    }

    QStringList journal;
    // Runs in the Set handler right after its publish.
    std::function<void()> afterSet;

Q_SIGNALS:
    void stateChanged(int state);

protected:
    // Qt's moc does not support Q_OBJECT in class templates, so the concrete machine declares the
    // signal and the base reaches it through this override.
    void emitState(const int& state) override { Q_EMIT stateChanged(state); }

private:
    // The event is taken by value so that the coroutine keeps its own copy across the wait. A
    // reference could outlive the event it points to.
    QCoro::Task<void> slowWrite(SlowWrite e) {
        journal << e.text + " begins";
        co_await QCoro::sleepFor(e.wait);
        journal << e.text + " ends";
        // From the initial 0 this would give 100, so a publish wrongly let through after close
        // would show in the state.
        publish(state() + 100);
    }

    // Thrown inside a coroutine, both failures travel in the returned task, even the one that
    // comes before any wait.
    QCoro::Task<void> fail(Fail e) {
        if (e.afterAwait)
            co_await QCoro::sleepFor(1ms);
        throw std::runtime_error(e.afterAwait ? "late failure" : "early failure");
    }
};

class BlocTest : public testing::Test {
protected:
    // The recorder is a member, so it exists before this body runs and until after the
    // destructor's body. The handler thus never keeps a pointer to a destroyed logger.
    BlocTest() { ErrorHandler::instance().setLogger(&errors); }
    ~BlocTest() override { ErrorHandler::instance().setLogger(nullptr); }

    RecordingLogger errors;
    JournalBloc bloc;
    // Must stay below `bloc`: members are initialised in the order of declaration, and the spy
    // connects to the machine.
    QSignalSpy states{&bloc, &JournalBloc::stateChanged};

    QList<int> signalled() const {
        QList<int> out;
        for (const QList<QVariant>& call : states)
            out << call.at(0).toInt();
        return out;
    }
};

TEST_F(BlocTest, EventsAreHandledLaterInTheOrderOfArrival) {
    bloc.add(Write("a"));
    bloc.add(Write("b"));
    bloc.add(Write("c"));
    // The event loop has not run since the calls to add, so an entry here could only come from a
    // handler called directly.
    EXPECT_TRUE(bloc.journal.isEmpty()) << "handled inside add";
    ASSERT_TRUE(spinUntil([&] { return bloc.journal.size() == 3; }));
    EXPECT_EQ(bloc.journal, QStringList({"a", "b", "c"}));
}

TEST_F(BlocTest, ANextEventIsHandledWhileAnEarlierHandlerAwaits) {
    bloc.add(SlowWrite("slow", 100ms));
    bloc.add(Write("quick"));
    ASSERT_TRUE(spinUntil([&] { return bloc.journal.size() == 3; }));
    // "quick" lands between the two halves of "slow": a handler that waits does not hold up the
    // queue.
    EXPECT_EQ(bloc.journal, QStringList({"slow begins", "quick", "slow ends"}));
}

TEST_F(BlocTest, AStateIsPublishedAtOnceAndSignalledLaterOnlyWhenItDiffers) {
    // What the handler sees right after its publish: the new state, and no signal yet.
    QList<std::pair<int, qsizetype>> atPublish;
    bloc.afterSet = [&] {
        atPublish.append({bloc.state(), states.size()});
    };
    bloc.add(Set(1));
    bloc.add(Set(1));
    bloc.add(Set(2));
    bloc.add(Set(2));
    bloc.add(Write("done"));
    ASSERT_TRUE(spinUntil([&] { return bloc.journal.contains("done"); }));
    ASSERT_TRUE(spinUntil([&] { return states.size() == 2; }));
    // Gives a surplus signal time to arrive. Of the states 1, 1, 2, 2 the repeats equal the
    // current state, so two signals are expected.
    QTest::qWait(20);
    EXPECT_EQ(signalled(), QList<int>({1, 2}));
    EXPECT_EQ(bloc.state(), 2);
    ASSERT_EQ(atPublish.size(), 4);
    EXPECT_EQ(atPublish[0], std::make_pair(1, qsizetype(0)));
    // Only the state is checked for the third event, since the signal for 1 may or may not have
    // been delivered by then.
    EXPECT_EQ(atPublish[2].first, 2);
}

TEST_F(BlocTest, ALateListenerGetsOnlyLaterStates) {
    bloc.add(Set(7));
    ASSERT_TRUE(spinUntil([&] { return states.size() == 1; }));
    // Connected after 7 was signalled, so a replay of the current state would show up here.
    QSignalSpy late(&bloc, &JournalBloc::stateChanged);
    QTest::qWait(20);
    EXPECT_TRUE(late.isEmpty());
    bloc.add(Set(8));
    ASSERT_TRUE(spinUntil([&] { return late.size() == 1; }));
    EXPECT_EQ(late.at(0).at(0).toInt(), 8);
}

TEST_F(BlocTest, WhatAHandlerThrowsReachesTheErrorHandlerAndTheMachineGoesOn) {
    bloc.add(Fail(false));
    bloc.add(Fail(true));
    bloc.add(Write("after"));
    ASSERT_TRUE(spinUntil([&] { return errors.entries.size() == 2 && bloc.journal.contains("after"); }));
    QStringList messages = errors.messages();
    // The late failure waits for a timer, so the order of the reports is not relied on. Sorting
    // puts "early" before "late".
    messages.sort();
    EXPECT_TRUE(messages[0].startsWith("❌ Unhandled error: early failure\n")) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].startsWith("❌ Unhandled error: late failure\n")) << messages[1].toStdString();
    EXPECT_TRUE(messages[0].contains("JournalBloc")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("Fail")) << messages[0].toStdString();
    for (const auto& entry : errors.entries) {
        EXPECT_EQ(entry.tag, "ErrorHandler");
        EXPECT_EQ(entry.level, LogLevel::error);
    }
}

TEST_F(BlocTest, AnEventWithoutHandlerIsReportedAndDropped) {
    bloc.add(NoHandler());
    // There is no spinning here: the missing handler is reported within add itself.
    ASSERT_EQ(errors.entries.size(), 1);
    EXPECT_TRUE(errors.entries[0].message.contains("JournalBloc has no handler for"));
    EXPECT_TRUE(errors.entries[0].message.contains("NoHandler"));
}

TEST_F(BlocTest, ASecondHandlerForOneTypeIsRefused) {
    EXPECT_THROW(bloc.registerWriteAgain(), std::logic_error);
}

TEST_F(BlocTest, CloseWaitsForRunningHandlersAndThenNothingIsHandledOrSignalled) {
    bloc.add(SlowWrite("slow", 80ms));
    // The handler must already be running when close is called, or its event would be dropped like
    // the queued one.
    ASSERT_TRUE(spinUntil([&] { return bloc.journal.contains("slow begins"); }));
    bloc.add(Write("queued before close"));
    await(bloc.close());
    EXPECT_TRUE(bloc.isClosed());
    // The slow handler finished, its publish after close was ignored, the queued event dropped.
    EXPECT_EQ(bloc.journal, QStringList({"slow begins", "slow ends"}));
    // The handler's closing publish of 0 + 100 did not take effect.
    EXPECT_EQ(bloc.state(), 0);

    bloc.add(Write("after close"));
    QTest::qWait(30);
    EXPECT_EQ(bloc.journal, QStringList({"slow begins", "slow ends"}));
    EXPECT_TRUE(states.isEmpty());
    EXPECT_TRUE(errors.entries.isEmpty());
}

TEST_F(BlocTest, AStatePublishedJustBeforeCloseIsNotSignalledAfterIt) {
    // Holds the task of a close started inside a handler. The handler does not wait for it, and
    // the task has to outlive the handler's return.
    std::optional<QCoro::Task<void>> closing;
    // Closes while the state's signal is still queued.
    bloc.afterSet = [&] {
        closing.emplace(bloc.close());
    };
    bloc.add(Set(5));
    ASSERT_TRUE(spinUntil([&] { return bloc.isClosed(); }));
    QTest::qWait(30);
    EXPECT_TRUE(states.isEmpty());
    // The publish came before close and stands; only its signal is dropped.
    EXPECT_EQ(bloc.state(), 5);
}

TEST_F(BlocTest, CloseWithNothingRunningEndsAtOnceAndTwiceIsHarmless) {
    await(bloc.close());
    await(bloc.close());
    EXPECT_TRUE(bloc.isClosed());
}

} // namespace

#include "Bloc_test.moc"
