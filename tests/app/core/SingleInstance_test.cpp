#include "app/core/SingleInstance.h"
#include "tests/support/Async.h"
#include "tests/support/FreePort.h"

#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using halvane::test::await;
using halvane::test::freeLoopbackPort;
using halvane::test::spinUntil;

namespace {

// Sends `message` to the listener and answers whether the listener closed the connection.
bool sendAndSeeClosed(quint16 port, const QByteArray& message) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return false;
    socket.write(message);
    socket.flush();
    return spinUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
}

struct MessageCase {
    QByteArray message;
    bool shows;
};

class SingleInstanceMessages : public testing::TestWithParam<MessageCase> {};

} // namespace

TEST(SingleInstance, TheFirstCopyListensAndASecondHandsOverWithShow) {
    const quint16 port = freeLoopbackPort();
    int firstShown = 0;
    int secondShown = 0;
    SingleInstance first(port, [&] { ++firstShown; });
    ASSERT_TRUE(await(first.ensureSingleInstance()));
    EXPECT_TRUE(first.isListening());

    SingleInstance second(port, [&] { ++secondShown; });
    EXPECT_FALSE(await(second.ensureSingleInstance()));
    EXPECT_FALSE(second.isListening());
    EXPECT_TRUE(spinUntil([&] { return firstShown == 1; }));
    EXPECT_EQ(secondShown, 0);
}

TEST_P(SingleInstanceMessages, EveryConnectionIsClosedAndOnlyTrimmedShowShows) {
    const quint16 port = freeLoopbackPort();
    int shown = 0;
    SingleInstance instance(port, [&] { ++shown; });
    ASSERT_TRUE(await(instance.ensureSingleInstance()));

    EXPECT_TRUE(sendAndSeeClosed(port, GetParam().message));
    // Whatever came later on the event loop has had its turn.
    QTest::qWait(50);
    EXPECT_EQ(shown, GetParam().shows ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Messages, SingleInstanceMessages,
                         testing::Values(MessageCase{"SHOW", true}, MessageCase{"SHOW\n", true},
                                         MessageCase{"  SHOW \r\n", true}, MessageCase{"show", false},
                                         MessageCase{"SHOWS", false}, MessageCase{"HELLO", false}));

TEST(SingleInstance, ABindFailureIsPrintedAndTheCopyRunsOn) {
    // A socket bound to the port but not listening: nobody answers, and nobody else can bind.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(blocker, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const quint16 port = ntohs(address.sin_port);

    SingleInstance instance(port, [] {});
    testing::internal::CaptureStdout();
    const bool first = await(instance.ensureSingleInstance());
    const std::string output = testing::internal::GetCapturedStdout();
    ::close(blocker);

    EXPECT_TRUE(first);
    EXPECT_FALSE(instance.isListening());
    EXPECT_EQ(output.rfind("⚠️ Could not start single instance listener: ", 0), 0u) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

// Each user has a port of their own, so a copy hands over only to a copy of its own user; the
// first user of the computer keeps 63291.
TEST(SingleInstancePerUser, EachUserHasAPortOfTheirOwn) {
    const uint first = SingleInstance::kFirstUserId;
    EXPECT_EQ(SingleInstance::portForUser(first), 63291);
    EXPECT_EQ(SingleInstance::portForUser(first + 1), 63292);
    QSet<quint16> ports;
    for (uint uid = first; uid < first + 2000; ++uid)
        ports.insert(SingleInstance::portForUser(uid));
    EXPECT_EQ(ports.size(), 2000) << "two users among the first 2000 share a port";
    // Any id gives a port above the first user's, root and nobody too.
    for (const uint uid : {0u, 1u, 999u, 65534u, 4294967294u}) {
        SCOPED_TRACE(uid);
        EXPECT_GE(SingleInstance::portForUser(uid), 63291);
        EXPECT_NE(SingleInstance::portForUser(uid), SingleInstance::portForUser(first));
    }
    // The other users never include this one's port.
    EXPECT_FALSE(
        SingleInstance::otherUsersPorts(::getuid()).contains(SingleInstance::portForUser(::getuid())));
}

// A copy of another user is noticed by its listener alone: nothing is sent to it, so it shows
// nothing.
TEST(SingleInstancePerUser, AnotherUsersCopyIsNoticedWithoutBeingAskedToShow) {
    int otherShown = 0;
    SingleInstance otherUsers(freeLoopbackPort(), [&] { ++otherShown; });
    ASSERT_TRUE(await(otherUsers.ensureSingleInstance()));
    ASSERT_TRUE(otherUsers.isListening());
    const quint16 nobody = freeLoopbackPort();

    EXPECT_TRUE(await(SingleInstance::anyListening({nobody, otherUsers.port()})));
    EXPECT_FALSE(await(SingleInstance::anyListening({nobody})));
    EXPECT_FALSE(await(SingleInstance::anyListening({})));
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(otherShown, 0);
}
