#pragma once

#include <QAbstractSocket>
#include <QCoroTask>
#include <chrono>

// Waits until `socket` has bytes to read. False when the time runs out, and when the connection is
// closed and nothing is left to read.
//
// QCoro's own waitForReadyRead answers true at once, again and again, once the peer has closed the
// connection (the socket stays readable), so a read loop built on it spins without end.
QCoro::Task<bool> waitForBytes(QAbstractSocket& socket, std::chrono::milliseconds timeout);
