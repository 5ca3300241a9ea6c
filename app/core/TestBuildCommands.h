#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QString>

class QSocketNotifier;
class ServiceLocator;

// Commands a test gives the test build on its standard input, one a line, for what a person
// would do in the window. Used by the test build only.
//
//   web-pair            switch the web remote on and open a pairing session, as the pairing
//                       dialog does; prints "🌐 Pairing address: http://127.0.0.1:<port>/#pair=<code>"
//                       and "🌐 Pairing code: <6 digits>", and again each time the codes change
//                       (a pairing spends them)
//   web-close           close the pairing session, as closing the dialog does
//   web-remove <name>   remove every paired browser of that name, as its Remove button does;
//                       prints "🌐 Removed: <name> (<count>)"
//   web-browsers        prints "🌐 Paired browsers: [<name>, …]"
//   web-on, web-off     the web remote's switch
//   web-port <port>     the web remote's port, as its port field sets it; prints
//                       "🌐 Web remote port: <port>", or "🌐 Web remote port refused: <port>"
//
// A command that comes before the services are ready prints "🌐 Not ready: <command>".
class TestBuildCommands : public QObject {
    Q_OBJECT
public:
    explicit TestBuildCommands(ServiceLocator& registry, QObject* parent = nullptr);

    // One line, as read.
    void run(const QString& line);

private:
    void readInput();
    void printPairing();

    ServiceLocator& _registry;
    QSocketNotifier* _input = nullptr;
    QByteArray _pending;
    QMetaObject::Connection _pairingPrinter;
    quint64 _printedGeneration = 0;
};
