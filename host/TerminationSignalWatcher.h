#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace host {

// Turns SIGTERM into a Qt signal on the event loop. The signal handler only writes a byte into a
// socket pair; the notifier reads it on the main thread. One watcher at a time; the handler in
// place before it comes back when it goes.
class TerminationSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignalWatcher(QObject* parent = nullptr);
    ~TerminationSignalWatcher() override;

Q_SIGNALS:
    void terminationRequested();

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> _notifier;
};

} // namespace host
