#pragma once

#include "app/models/LogEntry.h"

#include <QLabel>
#include <QWidget>

// One line of the server log: its time in the accent colour over the message as selectable text,
// with an optional divider below.
class LogEntryWidget : public QWidget {
    Q_OBJECT
public:
    explicit LogEntryWidget(const LogEntry& entry = {}, QWidget* parent = nullptr);

    void setEntry(const LogEntry& entry);
    const LogEntry& entry() const { return _entry; }
    void setDividerBelow(bool divider);
    bool hasDividerBelow() const { return _divider; }

    QString timeText() const { return _time->text(); }
    QString messageText() const { return _message->text(); }
    QLabel* timeLabel() const { return _time; }
    QLabel* messageLabel() const { return _message; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    LogEntry _entry;
    QLabel* _time;
    QLabel* _message;
    bool _divider = false;
};
