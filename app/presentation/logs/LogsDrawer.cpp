/*
 * Keeps a column of log rows in step with the list handed to setEntries and swaps in a text when
 * there is none. Each update compares the new list with `_entries`, retires the rows of dropped
 * entries into `_spare`, and fills rows for the added ones, taking spares first. `_entries` runs
 * oldest first while `_rows` runs newest first, so both must change together. The clear button
 * calls `_onClear` and leaves the rows alone; they go when a shorter list comes back through
 * setEntries.
 */
#include "app/presentation/logs/LogsDrawer.h"

#include "app/presentation/logs/LogEntryWidget.h"
#include "foundation/controls/ZaqOutlinedButton.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kLineWidth = 1;
}

LogsDrawer::LogsDrawer(std::function<void()> onClear, QWidget* parent)
    : QWidget(parent)
    , _onClear(std::move(onClear))
    , _title(new QLabel)
    , _empty(new QLabel)
    , _body(new QStackedWidget)
    , _scroll(new QScrollArea)
    , _list(new QWidget)
    , _listLayout(new QVBoxLayout(_list))
    , _clear(new ZaqOutlinedButton("logs.clear", "delete")) {
    auto* layout = new QVBoxLayout(this);
    // The left margin keeps the children off the strip where paintEvent draws the line; a child
    // there would cover it.
    layout->setContentsMargins(kLineWidth, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget;
    header->setFixedHeight(kHeaderHeight);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(20, 0, 20, 0);
    headerLayout->addWidget(_title, 0, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(header);

    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _body->addWidget(_empty);

    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(0);
    // The stretch stays last, since rows are inserted at index 0, and it pushes a short list to
    // the top of the panel.
    _listLayout->addStretch(1);
    _scroll->setWidget(_list);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _body->addWidget(_scroll);
    layout->addWidget(_body, 1);

    auto* footer = new QWidget;
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(16, 12, 16, 16);
    footerLayout->addWidget(_clear);
    layout->addWidget(footer);
    // The lambda reaches `_onClear` at click time, so a callback set later through setOnClear is
    // used without connecting again.
    connect(_clear, &ZaqOutlinedButton::clicked, this, [this] { clearLogs(); });

    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
    restyle();
    retranslate();
    // Selects the empty text as the first page shown.
    setEntries({});
}

void LogsDrawer::setOnClear(std::function<void()> onClear) {
    _onClear = std::move(onClear);
}

void LogsDrawer::clearLogs() {
    // Calling an empty std::function throws, and the constructor's default is an empty one.
    if (_onClear)
        _onClear();
}

void LogsDrawer::setEntries(const QList<LogEntry>& entries) {
    // The state's list grows at its end and loses its oldest entries at its front. Only the rows
    // of new entries are filled and laid out; the others stay as they are.
    const qsizetype left = entriesLeft(entries);
    // The oldest entries have their rows at the end of `_rows`, hence takeLast. Shown A B C and
    // given B C D, `left` is 1: the row of A goes, `kept` is 2, and the loop below fills one row,
    // for D at index 2.
    for (qsizetype i = 0; i < left; ++i)
        retire(_rows.takeLast());
    const qsizetype kept = _entries.size() - left;
    for (qsizetype i = kept; i < entries.size(); ++i) {
        LogEntryWidget* row = _spare.isEmpty() ? new LogEntryWidget : _spare.takeLast();
        row->setEntry(entries[i]);
        // A spare row was hidden but never taken out of the layout, so it must leave its old place
        // before it goes in at the top. For a new row this does nothing.
        _listLayout->removeWidget(row);
        _listLayout->insertWidget(0, row);
        // A reused row was hidden explicitly by retire and would stay so without this.
        row->show();
        _rows.prepend(row);
    }
    // Replaced after the comparison and the `kept` count, which both need the old list.
    _entries = entries;
    // Only the bottom row has no divider; this touches at most two rows.
    for (qsizetype i = 0; i < _rows.size(); ++i)
        _rows[i]->setDividerBelow(i < _rows.size() - 1);
    _body->setCurrentWidget(_rows.isEmpty() ? static_cast<QWidget*>(_empty) : _scroll);
}

qsizetype LogsDrawer::entriesLeft(const QList<LogEntry>& entries) const {
    // The smallest number of oldest shown entries whose removal leaves a start of `entries`.
    for (qsizetype left = 0; left < _entries.size(); ++left) {
        // The length check keeps std::equal from reading past the end of `entries`. With A B C
        // shown and B C D given, 0 fails on A against B, then 1 matches B C.
        const qsizetype rest = _entries.size() - left;
        if (rest <= entries.size() && std::equal(_entries.cbegin() + left, _entries.cend(), entries.cbegin()))
            return left;
    }
    // Nothing shown continues into the new list, as when it is empty, so every row is retired.
    return _entries.size();
}

void LogsDrawer::retire(LogEntryWidget* row) {
    row->hide();
    _spare.append(row);
}

QList<LogEntry> LogsDrawer::shownEntries() const {
    QList<LogEntry> result;
    // Read from the rows themselves, so the result is newest first, the reverse of what setEntries
    // takes.
    for (const LogEntryWidget* row : _rows)
        result.append(row->entry());
    return result;
}

QList<LogEntryWidget*> LogsDrawer::entryWidgets() const {
    return _rows;
}

bool LogsDrawer::showsEmptyText() const {
    return _body->currentWidget() == _empty;
}

void LogsDrawer::retranslate() {
    _title->setText(locales::text("logs.title"));
    _empty->setText(locales::text("logs.empty"));
}

void LogsDrawer::restyle() {
    const AppTheme& theme = AppTheme::current();
    TextStyle titleStyle = theme.text().titleMedium;
    titleStyle.weight = 700;
    titleStyle.letterSpacing = 1.2;
    _title->setFont(titleStyle.font(font()));
    QPalette emptyPalette = _empty->palette();
    emptyPalette.setColor(QPalette::WindowText, theme.colors().onSurfaceVariant);
    _empty->setPalette(emptyPalette);
    _scroll->verticalScrollBar()->setStyleSheet(theme.scrollBarStyleSheet());
    for (QWidget* plain : {static_cast<QWidget*>(_body), _scroll->viewport(), _list}) {
        QPalette p = plain->palette();
        p.setColor(QPalette::Window, theme.colors().surface);
        plain->setPalette(p);
        plain->setAutoFillBackground(true);
    }
    update();
}

void LogsDrawer::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void LogsDrawer::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = AppTheme::current().colors();
    QPainter painter(this);
    painter.fillRect(rect(), colors.surface);
    painter.fillRect(QRect(0, 0, kLineWidth, height()), colors.outlineVariant);
}
