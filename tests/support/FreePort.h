#pragma once

#include <QTcpServer>
#include <gtest/gtest.h>

namespace halvane::test {

// A loopback port nobody listens on right now.
inline quint16 freeLoopbackPort() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

} // namespace halvane::test
