// The in-app server alone in a process: `halvane-inapp-server <descriptor limit>` lowers its own
// soft limit of open descriptors, starts the embedded server on a port the system chooses and
// then talks on its standard streams, one line each:
//   out "port <n>" once it listens, "log <message>" for each entry of its log stream;
// With `--instance <port>` after the limit it runs the single-instance listener on that port
// instead, and says "show" for every copy that asks it to show its window.
// It ends when its standard input ends.
#include "app/core/AppModeService.h"
#include "app/core/SingleInstance.h"
#include "app/services/command/CommandService.h"
#include "app/services/server/TcpServerService.h"
#include "foundation/services/LoggerService.h"
#include "platform/BinaryMessenger.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool lowerDescriptorLimit(const char* text) {
    char* end = nullptr;
    const unsigned long long wanted = std::strtoull(text, &end, 10);
    rlimit limit{};
    if (!end || *end != '\0' || wanted == 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (wanted < limit.rlim_cur)
        limit.rlim_cur = static_cast<rlim_t>(wanted);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool instance = argc == 4 && std::string_view(argv[2]) == "--instance";
    if ((argc != 2 && !instance) || !lowerDescriptorLimit(argv[1])) {
        std::fprintf(stderr, "usage: %s <descriptor limit> [--instance <port>]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    LoggerService logger;
    logger.setSink({});
    BinaryMessenger messenger;
    CommandService commands(logger, messenger);
    AppModeService appMode(logger, QStringLiteral("/opt/halvane/Halvane Desktop"));
    TcpServerService server(logger, commands, appMode);
    server.setPort(0);

    SingleInstance single(instance ? static_cast<quint16>(std::atoi(argv[3])) : 0, [] { say("show"); });
    if (instance) {
        if (!QCoro::waitFor(single.ensureSingleInstance()) || !single.isListening())
            return 1;
        say("port " + QByteArray::number(single.port()));
    }

    server.logStream().listen([](const LogEntry& entry) { say("log " + entry.message().toUtf8()); });
    server.statusStream().listen([&server](ServerStatus status) {
        if (status == ServerStatus::running && server.listeningPort() != 0)
            say("port " + QByteArray::number(server.listeningPort()));
        else if (status == ServerStatus::error)
            QCoreApplication::exit(1);
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });

    if (!instance)
        static_cast<void>(server.startServer()); // reports through the streams
    const int status = app.exec();
    QCoro::waitFor(server.dispose());
    return status;
}
