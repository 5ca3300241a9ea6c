/*
 * Reads standard input when the event loop reports it readable, cuts it into lines and carries
 * each one out on the web remote service. Results are printed as lines for the test to read.
 * Pairing codes take a longer path: opening a session makes the service emit pairingChanged, and
 * the slot connected to it prints the address and the code.
 */
#include "app/core/TestBuildCommands.h"

#include "app/services/webremote/WebRemoteService.h"
#include "foundation/di/ServiceLocator.h"
#include "platform/ConsoleOutput.h"

#include <QSocketNotifier>
#include <QStringList>
#include <cerrno>
#include <unistd.h>

TestBuildCommands::TestBuildCommands(ServiceLocator& registry, QObject* parent)
    : QObject(parent)
    , _registry(registry) {
    _input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(_input, &QSocketNotifier::activated, this, &TestBuildCommands::readInput);
}

void TestBuildCommands::readInput() {
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        // At the end of input the descriptor stays readable, so the notifier would fire endlessly
        // if left on. An interrupted or empty read only waits for the next signal.
        if (count == 0 || (errno != EINTR && errno != EAGAIN))
            _input->setEnabled(false); // the end of the input
        return;
    }
    _pending.append(buffer, count);
    qsizetype end;
    // A read may end in the middle of a line. With "web-on\nweb-p" the first command runs and
    // "web-p" waits in _pending for the rest. Decoding whole lines also keeps a UTF-8 character
    // split between two reads intact.
    while ((end = _pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(_pending.first(end)).trimmed();
        _pending.remove(0, end + 1);
        if (!line.isEmpty())
            run(line);
    }
}

void TestBuildCommands::run(const QString& line) {
    const QString command = line.section(u' ', 0, 0);
    // Everything after the first space belongs to the argument, so "web-remove My Phone" gives the
    // name "My Phone".
    const QString argument = line.section(u' ', 1).trimmed();
    if (!_registry.isRegistered<WebRemoteService>()) {
        console::printLine(QStringLiteral("🌐 Not ready: ") + line);
        return;
    }
    WebRemoteService& webRemote = _registry.get<WebRemoteService>();
    if (command == u"web-pair") {
        // Connected at the first web-pair, before openPairing, so that the signal it raises is not
        // missed. The stored connection keeps later commands from adding another.
        if (!_pairingPrinter)
            _pairingPrinter = connect(&webRemote, &WebRemoteService::pairingChanged, this,
                                      &TestBuildCommands::printPairing);
        webRemote.openPairing(); // prints through pairingChanged
    } else if (command == u"web-close") {
        webRemote.closePairing();
    } else if (command == u"web-remove") {
        // The hashes are gathered before anything is removed, so removal cannot disturb the walk
        // over browsers(). Two browsers of the same name both go and the count printed is 2; an
        // unknown name prints 0.
        QStringList hashes;
        for (const PairedBrowser& browser : webRemote.browsers())
            if (browser.name == argument)
                hashes << browser.tokenHash;
        for (const QString& hash : hashes)
            webRemote.removeBrowser(hash);
        console::printLine(QStringLiteral("🌐 Removed: %1 (%2)").arg(argument).arg(hashes.size()));
    } else if (command == u"web-browsers") {
        QStringList names;
        for (const PairedBrowser& browser : webRemote.browsers())
            names << browser.name;
        console::printLine(QStringLiteral("🌐 Paired browsers: ") + console::listText(names));
    } else if (command == u"web-on" || command == u"web-off") {
        webRemote.setEnabled(command == u"web-on");
    } else if (command == u"web-port") {
        // Text that is no number becomes 0, and setPort decides on that value as on any other.
        const int port = argument.toInt();
        console::printLine((webRemote.setPort(port) ? QStringLiteral("🌐 Web remote port: ")
                                                    : QStringLiteral("🌐 Web remote port refused: ")) +
                           QString::number(port));
    } else {
        console::printLine(QStringLiteral("🌐 Unknown command: ") + line);
    }
}

void TestBuildCommands::printPairing() {
    WebRemoteService& webRemote = _registry.get<WebRemoteService>();
    // Once per pair of codes.
    if (!webRemote.isPairing() || webRemote.pairing().generation() == _printedGeneration)
        return;
    // Stored before the listening check, so the "not listening" line also appears once per
    // generation, however often pairingChanged fires.
    _printedGeneration = webRemote.pairing().generation();
    if (webRemote.state() != WebRemoteService::State::listening) {
        console::printLine(QStringLiteral("🌐 Web remote not listening: ") + webRemote.failureReason());
        return;
    }
    console::printLine(QStringLiteral("🌐 Pairing address: ") +
                       webRemote.pairingUrl(QStringLiteral("127.0.0.1")));
    console::printLine(QStringLiteral("🌐 Pairing code: ") + webRemote.pairing().typedCode());
}
