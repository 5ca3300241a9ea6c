#pragma once

#include "app/models/LogEntry.h"

#include <QLabel>
#include <QWidget>
#include <array>
#include <utility>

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

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    // Forgets the heights known for the old text and places the labels again.
    void textChanged();
    void placeLabels();

    LogEntry _entry;
    QLabel* _time;
    QLabel* _message;
    bool _divider = false;
    // Heights for the last widths asked: (width, height), width -1 when unknown.
    mutable std::array<std::pair<int, int>, 4> _heights;
    mutable std::size_t _nextHeight = 0;
};
