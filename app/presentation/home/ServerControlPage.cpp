/*
 * Lays out the server page and keeps its parts in step with one stored ServerState. With a server
 * machine, each stateChanged signal goes through setState(), which stores the state and has
 * redraw() hand it to the cards, the button and, when the entries differ, the log panel. In the
 * other direction, the panel's clear action adds OnClearLogs to the machine.
 */
#include "app/presentation/home/ServerControlPage.h"

#include "app/presentation/home/MainCardSection.h"
#include "app/presentation/home/ServerActionButton.h"
#include "app/presentation/home/ServerInfoSection.h"
#include "app/presentation/home/VpnInfoCard.h"
#include "app/presentation/logs/LogsDrawer.h"
#include "app/services/settings/SettingsService.h"
#include "app/state/server/ServerBloc.h"
#include "app/state/settings/SettingsBloc.h"
#include "foundation/controls/ZAQSeparator.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ServerControlPage::ServerControlPage(ServerBloc* serverBloc, SettingsBloc* settingsBloc, QWidget* parent)
    : QWidget(parent)
    , _serverBloc(serverBloc)
    , _state(serverBloc ? serverBloc->state()
                        : ServerState(ServerStatus::stopped, SettingsService::defaultPort))
    , _headerSlot(new QWidget)
    , _card(new MainCardSection(settingsBloc, serverBloc))
    , _vpn(new VpnInfoCard)
    , _button(new ServerActionButton(serverBloc))
    , _logs(new LogsDrawer) {
    // First in the focus chain: an activated window focuses the page, not the port field (which
    // would open its list at once). A click on the page's background also leaves the field.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _headerSlot->setFixedHeight(kHeaderHeight);
    auto* headerLayout = new QVBoxLayout(_headerSlot);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_headerSlot);

    _content = new QWidget;
    QWidget* content = _content;
    content->setMaximumWidth(kContentMaxWidth);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(_card);
    contentLayout->addWidget(new ZAQSeparator(kGap));
    contentLayout->addWidget(_vpn);
    contentLayout->addWidget(new ZAQSeparator(kGap));
    contentLayout->addWidget(_button);

    // The stretch of 100 against 1 and 1 gives the content nearly all the width until it reaches
    // its maximum. In a column 748 wide the margins leave 700, the content stops at 500 and each
    // side gets 100.
    auto* centring = new QHBoxLayout;
    centring->setContentsMargins(24, 0, 24, 0);
    centring->addStretch(1);
    centring->addWidget(content, 100);
    centring->addStretch(1);
    column->addStretch(1);
    column->addLayout(centring);
    column->addStretch(1);
    layout->addLayout(column, 1);

    _logs->setFixedWidth(kLogsWidth);
    layout->addWidget(_logs);

    if (serverBloc) {
        // The lambda keeps the plain pointer, so the machine must live as long as the drawer can
        // call it.
        _logs->setOnClear([serverBloc] { serverBloc->add(OnClearLogs()); });
        connect(serverBloc, &ServerBloc::stateChanged, this,
                [this](const ServerState& state) { setState(state); });
    }
    // The log list is filled here whatever it holds: setState() compares with _state, so entries
    // already in the starting state would otherwise stay unshown until the log changed.
    redraw(true);
}

void ServerControlPage::setHeader(QWidget* header) {
    QLayout* slot = _headerSlot->layout();
    // takeAt() hands the layout item over to the caller, so it is deleted here; the widget is not
    // owned by its item and goes separately, once the event loop gets to it.
    while (QLayoutItem* item = slot->takeAt(0)) {
        if (QWidget* old = item->widget())
            old->deleteLater();
        delete item;
    }
    slot->addWidget(header);
}

QList<QRect> ServerControlPage::messageBands() const {
    const QRect column = _content->geometry();
    // QRect::bottom() is top + height - 1, hence the + 1. A header at 0 and 64 high gives a first
    // band from 64; with the content from 200 to 499 in a page 700 high, the bands are 136 and 200
    // high.
    const int headerBottom = _headerSlot->geometry().bottom() + 1;
    return {QRect(column.left(), headerBottom, column.width(), column.top() - headerBottom),
            QRect(column.left(), column.bottom() + 1, column.width(), height() - column.bottom() - 1)};
}

void ServerControlPage::setState(const ServerState& state) {
    // The log list is the costly part: refilled only when it changed.
    const bool logsChanged = state.logs() != _state.logs();
    _state = state;
    redraw(logsChanged);
}

void ServerControlPage::redraw(bool withLogs) {
    _card->setInputs(_state.status(), _state.ipAddress(), _state.macAddress(), _state.port(),
                     _state.portInUse());
    _card->infoSection()->setLocalName(_state.localName());
    _vpn->setVpnInfo(_state.vpnInfo());
    _button->setStatus(_state.status());
    if (withLogs)
        _logs->setEntries(_state.logs());
}
