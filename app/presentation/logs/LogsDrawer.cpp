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
    connect(_clear, &ZaqOutlinedButton::clicked, this, [this] { clearLogs(); });

    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
    restyle();
    retranslate();
    setEntries({});
}

void LogsDrawer::setOnClear(std::function<void()> onClear) {
    _onClear = std::move(onClear);
}

void LogsDrawer::clearLogs() {
    if (_onClear)
        _onClear();
}

void LogsDrawer::setEntries(const QList<LogEntry>& entries) {
    const int count = int(entries.size());
    // Rows are kept and refilled, so a new entry does not rebuild the whole list.
    while (_rows.size() < count) {
        auto* row = new LogEntryWidget;
        _listLayout->insertWidget(int(_rows.size()), row);
        _rows.append(row);
    }
    for (int i = 0; i < int(_rows.size()); ++i) {
        LogEntryWidget* row = _rows[i];
        if (i < count) {
            row->setEntry(entries[count - 1 - i]);
            row->setDividerBelow(i < count - 1);
            row->show();
        } else {
            row->hide();
        }
    }
    _shown = count;
    _body->setCurrentWidget(count == 0 ? static_cast<QWidget*>(_empty) : _scroll);
}

QList<LogEntry> LogsDrawer::shownEntries() const {
    QList<LogEntry> result;
    for (int i = 0; i < _shown; ++i)
        result.append(_rows[i]->entry());
    return result;
}

QList<LogEntryWidget*> LogsDrawer::entryWidgets() const {
    return _rows.mid(0, _shown);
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
