/*
 * Builds the pairing dialog and keeps it in step with the web remote service. Service signals, a
 * one-second timer and host changes all lead to refresh(), which takes a snapshot with
 * currentView() and hands it to setView(). That drops an unchanged snapshot, rebuilds the browser
 * rows if the list itself changed, and lets redraw() write the rest into the widgets. User actions
 * go to the service first and come back through the same path. Fixed captions are set by
 * retranslate(), fonts and colours by restyle(), so a language or theme change needs no new
 * snapshot.
 */
#include "app/presentation/webremote/WebRemoteDialog.h"

#include "app/presentation/dialogs/DialogCard.h"
#include "app/presentation/header/ToggleSwitch.h"
#include "app/presentation/overlay/Overlay.h"
#include "app/presentation/webremote/QrCodeView.h"
#include "app/state/server/ServerBloc.h"
#include "foundation/controls/ZaqButton.h"
#include "foundation/controls/ZaqTextButton.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <chrono>

namespace {

constexpr int kPadding = 24;
constexpr int kColumnGap = 28;
constexpr int kPairingWidth = 372;
constexpr int kIconSize = 24;
constexpr int kBrowserListHeight = 250;

QLabel* makeLabel(QWidget* parent, Qt::TextInteractionFlags interaction = Qt::NoTextInteraction) {
    auto* label = new QLabel(parent);
    label->setTextInteractionFlags(interaction);
    return label;
}

// Sets both text roles because labels draw with WindowText and the line edit with Text, so one
// helper serves both. The other palette roles stay as they were.
void paint(QWidget* widget, const QFont& font, const QColor& colour) {
    widget->setFont(font);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// "482 913": two groups of three are easier to read and type.
QString grouped(const QString& code) {
    // A code of another length, the empty one included, passes through unchanged.
    return code.size() == 6 ? code.left(3) + u'\u2009' + code.mid(3) : code;
}

// Minutes are not carried into hours: 65 gives "1:05" and 3600 gives "60:00".
QString clock(int seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// An invalid time, such as a default-constructed one, shows as a dash.
QString dateTime(const QDateTime& time) {
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                          : QStringLiteral("–");
}

} // namespace

WebRemoteDialog::WebRemoteDialog(WebRemoteService* service, ServerBloc* serverBloc, QWidget* parent)
    : QWidget(parent)
    , _service(service)
    , _serverBloc(serverBloc) {
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_StyledBackground, false);

    auto* layout = new QVBoxLayout(this);
    // The extra top margin keeps the contents clear of the accent bar of the card drawn in
    // paintEvent().
    layout->setContentsMargins(kPadding, dialogCard::kAccentBarHeight + 20, kPadding, 20);
    layout->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    _icon = makeLabel(this);
    _icon->setFixedSize(kIconSize, kIconSize);
    _title = makeLabel(this);
    _switchLabel = makeLabel(this);
    _switch = new ToggleSwitch(this);
    titleRow->addWidget(_icon);
    titleRow->addWidget(_title);
    titleRow->addStretch(1);
    titleRow->addWidget(_switchLabel);
    titleRow->addWidget(_switch);
    layout->addLayout(titleRow);
    layout->addSpacing(8);

    _intro = makeLabel(this);
    _intro->setWordWrap(true);
    layout->addWidget(_intro);
    layout->addSpacing(18);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(kColumnGap);

    // The pairing side: the code and address, or a message in their place.
    auto* pairingSide = new QVBoxLayout;
    pairingSide->setSpacing(0);
    _pairingPanel = new QWidget(this);
    _pairingPanel->setFixedWidth(kPairingWidth);
    auto* panel = new QVBoxLayout(_pairingPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(20);
    _qr = new QrCodeView(kQrSide, _pairingPanel);
    codeRow->addWidget(_qr, 0, Qt::AlignTop);
    auto* codeColumn = new QVBoxLayout;
    codeColumn->setSpacing(2);
    _codeCaption = makeLabel(_pairingPanel);
    _code = makeLabel(_pairingPanel, Qt::TextSelectableByMouse);
    _validity = makeLabel(_pairingPanel);
    _validity->setWordWrap(true);
    codeColumn->addSpacing(6);
    codeColumn->addWidget(_codeCaption);
    codeColumn->addWidget(_code);
    codeColumn->addWidget(_validity);
    codeColumn->addStretch(1);
    codeRow->addLayout(codeColumn, 1);
    panel->addLayout(codeRow);
    panel->addSpacing(14);
    _addressCaption = makeLabel(_pairingPanel);
    _address = makeLabel(_pairingPanel, Qt::TextSelectableByMouse);
    _address->setWordWrap(true);
    panel->addWidget(_addressCaption);
    panel->addSpacing(2);
    panel->addWidget(_address);
    pairingSide->addWidget(_pairingPanel);

    _message = makeLabel(this);
    _message->setWordWrap(true);
    _message->setFixedWidth(kPairingWidth);
    // 176 + 56 = 232 pixels, so the column does not collapse to a line or two of text when the
    // message replaces the pairing panel.
    _message->setMinimumHeight(kQrSide + 56);
    _message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pairingSide->addWidget(_message);

    pairingSide->addSpacing(16);
    auto* portRow = new QHBoxLayout;
    portRow->setSpacing(10);
    _portCaption = makeLabel(this);
    _portField = new QLineEdit(this);
    // With a validator set, pressing Return on an empty field or on 0 does not emit
    // editingFinished, so submitPort() is not reached that way.
    _portField->setValidator(new QIntValidator(1, 65535, _portField));
    _portField->setMaxLength(5);
    _portField->setFixedWidth(72);
    _portField->setAlignment(Qt::AlignCenter);
    _portHint = makeLabel(this);
    _portHint->setWordWrap(true);
    portRow->addWidget(_portCaption);
    portRow->addWidget(_portField);
    portRow->addWidget(_portHint, 1);
    pairingSide->addLayout(portRow);
    pairingSide->addStretch(1);
    columns->addLayout(pairingSide);

    // The paired browsers.
    auto* browserSide = new QVBoxLayout;
    browserSide->setSpacing(6);
    _browsersCaption = makeLabel(this);
    browserSide->addWidget(_browsersCaption);
    auto* scroll = new QScrollArea(this);
    // The scroll area has no field of its own; restyle() finds it by this name, so the two strings
    // must stay equal.
    scroll->setObjectName(QStringLiteral("browserScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(kBrowserListHeight);
    // Created without a parent, as setWidget() below hands it to the scroll area.
    _browserList = new QWidget;
    _browserRows = new QVBoxLayout(_browserList);
    _browserRows->setContentsMargins(0, 0, 6, 0);
    _browserRows->setSpacing(0);
    // This label and the stretch after it must stay the last two items of the layout:
    // rebuildBrowsers() counts back over them to find where rows go.
    _noBrowsers = makeLabel(_browserList);
    _noBrowsers->setWordWrap(true);
    _browserRows->addWidget(_noBrowsers);
    _browserRows->addStretch(1);
    scroll->setWidget(_browserList);
    browserSide->addWidget(scroll);
    columns->addLayout(browserSide, 1);
    layout->addLayout(columns);

    layout->addSpacing(18);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _done = new ZaqButton("webRemote.done", this);
    _done->setFixedWidth(160);
    buttons->addWidget(_done);
    layout->addLayout(buttons);

    connect(_done, &PressableControl::clicked, this, &WebRemoteDialog::close);
    // The switch's checked state is set in redraw() from the service's isEnabled(), not from `on`,
    // so it shows what the service made of the request.
    connect(_switch, &ToggleSwitch::toggleRequested, this, [this](bool on) {
        if (!_service)
            return;
        if (on)
            _service->openPairing();
        else {
            _service->closePairing();
            _service->setEnabled(false);
        }
        refresh();
    });
    connect(_portField, &QLineEdit::editingFinished, this, &WebRemoteDialog::submitPort);
    // A theme change alters no text, so restyling is enough.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });

    if (_service) {
        connect(_service, &WebRemoteService::stateChanged, this, &WebRemoteDialog::refresh);
        connect(_service, &WebRemoteService::pairingChanged, this, &WebRemoteDialog::refresh);
        connect(_service, &WebRemoteService::browsersChanged, this, &WebRemoteDialog::refresh);
        // Nothing signals the passing of time, so the remaining validity is polled. A tick that
        // finds the same snapshot ends in setView() without touching a widget.
        _countdown.setInterval(std::chrono::seconds(1));
        connect(&_countdown, &QTimer::timeout, this, &WebRemoteDialog::refresh);
        _countdown.start();
    }
    if (_serverBloc) {
        // Read before the first refresh(), as the pairing URL is built from the host. Without a
        // state machine the host stays empty until setHost() is called.
        _host = hostFor(_serverBloc->state());
        connect(_serverBloc, &ServerBloc::stateChanged, this,
                [this](const ServerState& state) { setHost(hostFor(state)); });
    }

    // From here on every widget exists, which restyle() and redraw() rely on. The session is
    // opened after the signals are connected and the labels filled, so a signal sent from within
    // openPairing() finds a complete dialog.
    restyle();
    retranslate();
    rebuildBrowsers();
    if (_service)
        _service->openPairing();
    refresh();
}

// Covers the ways out that do not pass through close(), such as the layer going away by itself.
WebRemoteDialog::~WebRemoteDialog() {
    // The codes are valid only while the dialog is open.
    if (_service)
        _service->closePairing();
}

// The layer's closed signal is passed on as the dialog's own. Without a layer nothing is
// connected, so a later close() deletes the dialog without emitting closed().
Overlay* WebRemoteDialog::open(QWidget* window) {
    _layer = dialogCard::show(window, this);
    if (_layer)
        connect(_layer, &Overlay::closed, this, &WebRemoteDialog::closed);
    return _layer;
}

// Hides the non-virtual QWidget::close(): a call through a QWidget pointer runs Qt's version and
// skips these steps. The session is ended here at once, since the destructor may run only later.
void WebRemoteDialog::close() {
    if (_service)
        _service->closePairing();
    if (_layer)
        _layer->dismiss();
    else
        deleteLater();
}

QString WebRemoteDialog::hostFor(const ServerState& state) {
    return state.localName().value_or(state.ipAddress().value_or(QString()));
}

// Without a service refresh() does nothing, so the host is merely stored and the picture stays as
// setView() left it.
void WebRemoteDialog::setHost(const QString& host) {
    if (host == _host)
        return;
    _host = host;
    refresh();
}

void WebRemoteDialog::setView(View view) {
    if (view == _view)
        return;
    // Only a change of token or name counts. A new last-used time is written into the existing row
    // by redraw(), so the rows and their buttons survive it. The sizes are compared first because
    // std::equal reads as many elements from the second list as the first one has.
    const bool browsersChanged =
        view.browsers.size() != _view.browsers.size() ||
        !std::equal(view.browsers.begin(), view.browsers.end(), _view.browsers.begin(),
                    [](const PairedBrowser& a, const PairedBrowser& b) {
                        return a.tokenHash == b.tokenHash && a.name == b.name;
                    });
    // Stored before the rebuild, which reads its browsers from `_view`. redraw() comes last
    // because it fills the date lines of the new rows.
    _view = std::move(view);
    if (browsersChanged)
        rebuildBrowsers();
    redraw();
}

// Dereferences the service unchecked, so callers must test it first, as refresh() does.
WebRemoteDialog::View WebRemoteDialog::currentView() const {
    View view;
    view.enabled = _service->isEnabled();
    view.state = _service->state();
    view.failureReason = _service->failureReason();
    // While nothing is listening the first value is 0 and the configured port is shown instead.
    view.port = _service->listeningPort() ? _service->listeningPort() : _service->port();
    view.host = _host;
    view.pairingUrl = _service->pairingUrl(_host);
    // Without a session the code stays empty and the seconds stay 0.
    if (_service->isPairing()) {
        view.code = _service->pairing().typedCode();
        const auto left = _service->pairing().expiresAt() - PairingSession::Clock::now();
        // Rounded up, so 0.2 seconds left still shows as 1 and the display reaches zero only when
        // the time is up. A moment already past, say -3.5 seconds, gives -3 and is held at 0.
        view.secondsLeft =
            std::max(0, static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count()));
    }
    view.browsers = _service->browsers();
    view.portRefused = _portRefused;
    view.commandPort = _service->commandPort();
    return view;
}

void WebRemoteDialog::refresh() {
    if (_service)
        setView(currentView());
}

// isVisible() is also false while the dialog itself is not on screen, so the result is empty then
// too.
QString WebRemoteDialog::messageText() const {
    return _message->isVisible() ? _message->text() : QString();
}

void WebRemoteDialog::redraw() {
    const View& v = _view;
    _switch->setChecked(v.enabled);
    _switchLabel->setText(locales::text(v.enabled ? "webRemote.on" : "webRemote.off"));

    // The order sets the priority: a remote that is off says so even if it also failed or has no
    // host, and a failure outranks a missing host.
    QString message;
    if (!v.enabled)
        message = locales::text("webRemote.offMessage");
    else if (v.state == WebRemoteService::State::failed)
        message = locales::text("webRemote.failed",
                                {{"port", QString::number(v.port)}, {"reason", v.failureReason}});
    else if (v.host.isEmpty())
        message = locales::text("webRemote.noAddress");
    // With no message and no URL, as when the remote is on but no session is open, the panel is
    // hidden and the message label stands empty in its place.
    const bool showCode = message.isEmpty() && !v.pairingUrl.isEmpty();
    _pairingPanel->setVisible(showCode);
    _message->setVisible(!showCode);
    _message->setText(message);
    _qr->setText(showCode ? v.pairingUrl : QString());
    _code->setText(grouped(v.code));
    _validity->setText(locales::text("webRemote.validFor", {{"time", clock(v.secondsLeft)}}));
    _address->setText(QStringLiteral("http://%1:%2").arg(v.host).arg(v.port));

    // A redraw can come every second during the countdown; without this test it would overwrite a
    // port being typed.
    if (!_portField->hasFocus())
        _portField->setText(QString::number(v.port));
    _portHint->setText(
        v.portRefused ? locales::text("webRemote.portRefused", {{"port", QString::number(v.commandPort)}})
                      : QString());
    // Row i belongs to browser i, as rebuildBrowsers() adds rows in the view's order. Both lengths
    // are checked so that neither list is read past its end.
    for (qsizetype i = 0; i < _rows.size() && i < qsizetype(v.browsers.size()); ++i) {
        const PairedBrowser& browser = v.browsers[static_cast<std::size_t>(i)];
        _rows[i].paired->setText(locales::text("webRemote.pairedOn", {{"time", dateTime(browser.pairedAt)}}));
        _rows[i].used->setText(locales::text("webRemote.lastUsed", {{"time", dateTime(browser.lastUsed)}}));
    }
    _noBrowsers->setVisible(v.browsers.empty());
}

// Makes the rows anew from `_view`. The date lines are left empty here, so a redraw() has to
// follow, as it does in setView().
void WebRemoteDialog::rebuildBrowsers() {
    for (const BrowserRow& row : _rows) {
        delete row.separator;
        delete row.row;
    }
    _rows.clear();

    for (const PairedBrowser& browser : _view.browsers) {
        BrowserRow entry;
        // The list ends with the empty text and a stretch; rows go before them.
        const int at = _browserRows->count() - 2;
        if (!_rows.isEmpty()) {
            entry.separator = new QWidget(_browserList);
            entry.separator->setFixedHeight(1);
            // Without a filled background the line would not show; restyle() gives it its colour
            // through the Window role.
            entry.separator->setAutoFillBackground(true);
            _browserRows->insertWidget(at, entry.separator);
        }
        entry.row = new QWidget(_browserList);
        auto* rowLayout = new QHBoxLayout(entry.row);
        rowLayout->setContentsMargins(0, 10, 0, 10);
        rowLayout->setSpacing(8);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        entry.name = makeLabel(entry.row);
        entry.name->setText(browser.name);
        entry.paired = makeLabel(entry.row);
        entry.used = makeLabel(entry.row);
        // Long dates in a long language wrap; the Remove button keeps its whole label.
        for (QLabel* line : {entry.name, entry.paired, entry.used}) {
            line->setWordWrap(true);
            // Ignored drops the text's own width from the layout's reckoning, so a long name
            // cannot widen the row.
            line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            text->addWidget(line);
        }
        rowLayout->addLayout(text, 1);
        entry.remove = new ZaqTextButton("webRemote.remove", entry.row);
        entry.remove->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        entry.remove->setCursor(Qt::PointingHandCursor);
        rowLayout->addWidget(entry.remove, 0, Qt::AlignVCenter);
        // The hash is copied because `browser` refers into `_view`, which the next snapshot
        // replaces.
        connect(entry.remove, &PressableControl::clicked, this, [this, hash = browser.tokenHash] {
            if (_service)
                _service->removeBrowser(hash);
        });
        // The position is counted again because a separator may just have gone in. With one row
        // present there are 3 items, so the separator goes to 1; now there are 4, and the new row
        // goes to 2, below it.
        _browserRows->insertWidget(_browserRows->count() - 2, entry.row);
        _rows << entry;
    }
    // New labels and separators have no theme fonts or colours until this runs.
    restyle();
}

QList<ZaqTextButton*> WebRemoteDialog::removeButtons() const {
    QList<ZaqTextButton*> buttons;
    for (const BrowserRow& row : _rows)
        buttons << row.remove;
    return buttons;
}

void WebRemoteDialog::submitPort() {
    if (!_service)
        return;
    bool ok = false;
    const int port = _portField->text().toInt(&ok);
    // The service is asked only for a number that differs from the port shown. With 8080 shown,
    // entering 8080 skips setPort() and clears an earlier refusal, while 9000 is tried and the
    // flag records whether it was turned down.
    _portRefused = ok && port != _view.port && !_service->setPort(port);
    // Text that is no number is replaced by the port shown, even while the field has focus, where
    // redraw() would leave it alone.
    if (!ok)
        _portField->setText(QString::number(_view.port));
    refresh();
}

// Ends with redraw() because the messages, the validity and the date lines are translated too, but
// are put together from the view.
void WebRemoteDialog::retranslate() {
    _title->setText(locales::text("webRemote.title"));
    _intro->setText(locales::text("webRemote.intro"));
    _codeCaption->setText(locales::text("webRemote.code"));
    _addressCaption->setText(locales::text("webRemote.address"));
    _portCaption->setText(locales::text("webRemote.port"));
    _browsersCaption->setText(locales::text("webRemote.paired"));
    _noBrowsers->setText(locales::text("webRemote.none"));
    _switch->setAccessibleName(locales::text("webRemote.title"));
    _portField->setAccessibleName(locales::text("webRemote.port"));
    redraw();
}

// Reads the current theme afresh and can be repeated at will: it runs at construction, on a theme
// change and after the rows are rebuilt.
void WebRemoteDialog::restyle() {
    const AppTheme& theme = AppTheme::current();
    const ThemeColors& colors = theme.colors();
    const TextScale& text = theme.text();
    const QFont base = font();

    _icon->setPixmap(Icons::pixmap(QStringLiteral("globe"), colors.primary, kIconSize, devicePixelRatioF()));
    QFont title = text.titleLarge.font(base);
    title.setWeight(QFont::Bold);
    paint(_title, title, colors.onSurface);
    paint(_switchLabel, text.labelMedium.font(base), colors.onSurfaceVariant);
    paint(_intro, text.bodyMedium.font(base), colors.onSurfaceVariant);
    for (QLabel* caption : {_codeCaption, _addressCaption, _browsersCaption})
        paint(caption, text.titleSmall.font(base), colors.onSurfaceVariant);
    QFont code = text.headlineMedium.font(base);
    // Replaces the size that came with the theme's text style; the family still comes from there.
    code.setPixelSize(34);
    code.setWeight(QFont::Bold);
    code.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    paint(_code, code, colors.onSurface);
    paint(_validity, text.bodySmall.font(base), colors.onSurfaceVariant);
    paint(_address, text.labelLarge.font(base), colors.onSurface);
    paint(_message, text.bodyMedium.font(base), colors.onSurfaceVariant);
    paint(_portCaption, text.labelMedium.font(base), colors.onSurfaceVariant);
    paint(_portField, text.labelLarge.font(base), colors.onSurface);
    paint(_portHint, text.bodySmall.font(base), colors.error);
    paint(_noBrowsers, text.bodyMedium.font(base), colors.onSurfaceVariant);
    for (const BrowserRow& row : _rows) {
        paint(row.name, text.labelLarge.font(base), colors.onSurface);
        paint(row.paired, text.bodySmall.font(base), colors.onSurfaceVariant);
        paint(row.used, text.bodySmall.font(base), colors.onSurfaceVariant);
        if (row.separator) {
            QPalette palette = row.separator->palette();
            palette.setColor(QPalette::Window, colors.outlineVariant);
            row.separator->setPalette(palette);
        }
    }
    // Starts from the palette paint() has just set, to add the field's background.
    QPalette field = _portField->palette();
    field.setColor(QPalette::Base, colors.cardBackground);
    field.setColor(QPalette::Text, colors.onSurface);
    _portField->setPalette(field);
    if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("browserScroll"))) {
        scroll->verticalScrollBar()->setStyleSheet(theme.scrollBarStyleSheet());
        // The viewport and the list inside it are separate widgets, so both need the surface
        // colour, also where the rows do not fill the height.
        for (QWidget* plain : {scroll->viewport(), _browserList}) {
            QPalette palette = plain->palette();
            palette.setColor(QPalette::Window, colors.surface);
            plain->setPalette(palette);
            plain->setAutoFillBackground(true);
        }
    }
    update();
}

// The width is fixed, so only the height follows the layout.
QSize WebRemoteDialog::sizeHint() const {
    return {kWidth, QWidget::sizeHint().height()};
}

void WebRemoteDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void WebRemoteDialog::paintEvent(QPaintEvent*) {
    dialogCard::paint(*this);
}
