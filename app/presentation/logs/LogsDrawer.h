#pragma once

#include "app/models/LogEntry.h"

#include <QLabel>
#include <QList>
#include <QWidget>
#include <functional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class LogEntryWidget;
class ZaqOutlinedButton;

// The log panel on the right of the main screen: a thin line on its left, a 64-high header, the
// entries newest first (or "logs.empty"), and the clear button, available also when empty. It
// never scrolls by itself: the newest entry is on top, so an unscrolled list shows it.
class LogsDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 64;

    explicit LogsDrawer(std::function<void()> onClear = {}, QWidget* parent = nullptr);

    // The log, oldest first, as the state holds it.
    void setEntries(const QList<LogEntry>& entries);
    // What the clear button does (sends the clear event to the server state machine).
    void setOnClear(std::function<void()> onClear);

    // What is shown, top to bottom.
    QList<LogEntry> shownEntries() const;
    bool showsEmptyText() const;
    QString titleText() const { return _title->text(); }
    QString emptyText() const { return _empty->text(); }
    ZaqOutlinedButton* clearButton() const { return _clear; }
    QScrollArea* scrollArea() const { return _scroll; }
    QList<LogEntryWidget*> entryWidgets() const;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void restyle();
    void clearLogs();
    // How many of the oldest shown entries `entries` no longer holds.
    qsizetype entriesLeft(const QList<LogEntry>& entries) const;
    // Hides a row and keeps it for a later entry.
    void retire(LogEntryWidget* row);

    std::function<void()> _onClear;
    QLabel* _title;
    QLabel* _empty;
    QStackedWidget* _body;
    QScrollArea* _scroll;
    QWidget* _list;
    QVBoxLayout* _listLayout;
    QList<LogEntry> _entries;      // as shown, oldest first
    QList<LogEntryWidget*> _rows;  // the shown rows, top (newest) first
    QList<LogEntryWidget*> _spare; // hidden rows, ready for new entries
    ZaqOutlinedButton* _clear;
};
