#pragma once

#include <QObject>
#include <QtGlobal>

// The Qt side of a BroadcastStream (internal to it). Each listener is one connection to
// `delivered` and carries its number, so Qt drops a listener whose connection was cut or whose
// context is gone, and the listener itself skips a value that was added before it came.
class StreamChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Numbers the next listener; listeners are numbered from 1 in the order they come.
    quint64 numberNextListener() { return ++_lastListener; }
    quint64 lastListener() const { return _lastListener; }

Q_SIGNALS:
    // `value` is for the listeners numbered up to `lastListener`.
    void delivered(quint64 lastListener, const void* value);

private:
    quint64 _lastListener = 0;
};
