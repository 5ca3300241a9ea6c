// The application's floor: a bare Qt program (QApplication, a QMainWindow of the product's size
// and a QTcpServer) that does the least the application must do for a phone. The benchmarks run
// it beside Halvane Desktop and print both figures; it is no product.
//
//   halvane_bench_bare_qt <port> [--minimized] [--power-program <program>]
//
// With --minimized the window stays hidden, as in the hidden start; otherwise it is shown at
// once. The server answers the status probe with "ZELK:online\n" and closes; a subscribed phone
// gets "ZELK:heartbeat\n" every second, from a timer that runs only while one is subscribed.
// With --power-program, a subscribed phone's "sleep" is answered "ZELK:ok\n" and starts that
// program (the benchmarks give it the recorder script, never a real power program) the cheapest
// way there is, posix_spawn; without it the floor starts nothing.
#include <QApplication>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QMainWindow>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace {

// Starts `program` with no arguments and forgets it: no pipe, no second fork, no wait.
void spawn(const QByteArray& program) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(program.constData()), nullptr};
    pid_t pid = 0;
    posix_spawn(&pid, argv[0], nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const quint16 port = static_cast<quint16>(arguments.value(1).toUInt());
    const bool minimized = arguments.contains(QStringLiteral("--minimized"));
    const qsizetype powerOption = arguments.indexOf(QStringLiteral("--power-program"));
    const QByteArray powerProgram =
        powerOption > 0 ? QFile::encodeName(arguments.value(powerOption + 1)) : QByteArray();
    // SIGTERM ends it the ordinary way.
    std::signal(SIGTERM, [](int) { ::_exit(0); });
    // The kernel reaps the power program: no zombie, no handler.
    std::signal(SIGCHLD, SIG_IGN);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Floor"));
    window.setCentralWidget(new QLabel(QStringLiteral("Floor")));
    window.setFixedSize(935, 515);

    QTcpServer server;
    QSet<QTcpSocket*> subscribed;
    QTimer heartbeat;
    heartbeat.setInterval(1000);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        for (QTcpSocket* phone : subscribed)
            phone->write("ZELK:heartbeat\n");
    });
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* phone = server.nextPendingConnection()) {
            QObject::connect(phone, &QTcpSocket::readyRead, phone, [&, phone] {
                const QByteArray message = phone->readAll();
                if (subscribed.contains(phone)) {
                    if (!powerProgram.isEmpty() && message.startsWith("ZELK:") &&
                        message.endsWith(":sleep")) {
                        phone->write("ZELK:ok\n");
                        spawn(powerProgram);
                    }
                    return;
                }
                if (message.startsWith("ZELK:") && message.contains(":status")) {
                    phone->write("ZELK:online\n");
                    phone->disconnectFromHost();
                } else if (message.startsWith("ZELK:") && message.contains(":subscribe")) {
                    phone->write("ZELK:ok\n");
                    subscribed.insert(phone);
                    if (!heartbeat.isActive())
                        heartbeat.start();
                } else {
                    phone->disconnectFromHost();
                }
            });
            QObject::connect(phone, &QTcpSocket::disconnected, phone, [&, phone] {
                subscribed.remove(phone);
                if (subscribed.isEmpty())
                    heartbeat.stop();
                phone->deleteLater();
            });
        }
    });
    if (!server.listen(QHostAddress::AnyIPv4, port)) {
        std::fprintf(stderr, "cannot listen on %u\n", port);
        return 1;
    }
    if (!minimized)
        window.show();
    return application.exec();
}
