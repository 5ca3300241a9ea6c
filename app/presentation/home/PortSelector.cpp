/*
 * Lets the user type a port or pick one from a floating list, and passes accepted ports on. Text
 * changes run through filterPorts into _filtered, which the list shows while the field is being
 * edited. Enter, focus loss and a click on an entry lead to changePort, which marks the port as
 * pending and sends it. _port itself changes only in setPort, when the port in force is reported
 * back. Event filters on the row and its ancestors keep the list placed under the row.
 */
#include "app/presentation/home/PortSelector.h"

#include "app/core/StartupFlags.h"
#include "app/presentation/home/PortDropDown.h"
#include "app/state/server/ServerBloc.h"
#include "app/state/settings/SettingsBloc.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;

bool isValidPort(int port) {
    return port >= kMinPort && port <= kMaxPort;
}

// The loopback port where this copy listens for later ones: the server could never bind it.
bool isOwnPort(int port) {
    return port == startup::instancePort();
}

} // namespace

// The order matters: matches are listed in this order, and the first four (8081, 8080, 9090, 3000)
// are shown for empty text.
const QList<int> PortSelector::kSuggestedPorts{8081, 8080, 9090, 3000, 5000, 8000, 8888, 10000};

PortSelector::PortSelector(int port, bool enabled, SettingsBloc* settingsBloc, ServerBloc* serverBloc,
                           QWidget* parent)
    : QWidget(parent)
    , _port(port)
    , _settingsBloc(settingsBloc)
    , _serverBloc(serverBloc)
    , _captionLabel(new QLabel)
    , _tag(new QLabel)
    , _field(new QLineEdit)
    , _arrow(new QLabel)
    , _line(new QWidget)
    , _refusal(new QLabel)
    , _filtered(kSuggestedPorts.mid(0, kMaxShown)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(4);
    _captionLabel->setTextFormat(Qt::PlainText);
    // The ignored width lets the row become narrower than the caption, which elideCaption then
    // cuts.
    _captionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(_captionLabel);

    auto* line = new QHBoxLayout(_line);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    _tag->setFixedSize(kIconSize, kIconSize);
    line->addWidget(_tag);
    _field->setMaxLength(kMaxDigits);
    // Empty text is accepted too, so Enter in an empty field still emits returnPressed and
    // restores the port. The range is checked later, in validateAndSubmit.
    _field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), _field));
    _field->setInputMethodHints(Qt::ImhDigitsOnly);
    _field->setText(QString::number(port));
    _field->installEventFilter(this);
    line->addWidget(_field, 1);
    // Decoration only: it does not react to clicks.
    _arrow->setFixedSize(kIconSize + 4, kIconSize + 4);
    _arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(_arrow);
    layout->addWidget(_line);
    _refusal->setTextFormat(Qt::PlainText);
    _refusal->setWordWrap(true);
    _refusal->hide();
    layout->addWidget(_refusal);

    connect(_field, &QLineEdit::textChanged, this, [this](const QString& text) { updateFilter(text); });
    // textEdited comes only from the user's typing, so a setText from code leaves the refusal in
    // place.
    connect(_field, &QLineEdit::textEdited, _refusal, &QWidget::hide);
    // Enter applies the port as leaving the field does, and closes the list at once.
    connect(_field, &QLineEdit::returnPressed, this, [this] {
        closeOverlay();
        validateAndSubmit();
        // The focus loss runs the check again after the delay; by then the text matches
        // _pendingPort or _port, so nothing is sent twice.
        _field->clearFocus();
    });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
    restyle();
    retranslate();
    setEditable(enabled);
}

PortSelector::~PortSelector() {
    // Keeps the field's focus events from reaching onFocusChange during teardown. The list is a
    // child of the window, not of this row, so it has to be deleted here as well.
    _field->removeEventFilter(this);
    // Not from inside the list's own click here, so it can go at once.
    delete _dropDown.data();
}

// Matches anywhere in the number. For "8" the matches are 8081, 8080, 8000 and 8888; 8 goes in
// front if it is not the own port, and 8888 drops off the end. For "0" the typed port is out of
// range, so only matches are returned.
QList<int> PortSelector::filterPorts(const QString& text) {
    if (text.isEmpty())
        return kSuggestedPorts.mid(0, kMaxShown);
    QList<int> result;
    for (int port : kSuggestedPorts) {
        if (result.size() >= kMaxShown)
            break;
        if (QString::number(port).contains(text))
            result.append(port);
    }
    bool ok = false;
    const int typed = text.toInt(&ok);
    // A typed port that already matched is not added again, since the list finds its entries by
    // value.
    if (ok && isValidPort(typed) && !isOwnPort(typed) && !result.contains(typed)) {
        result.prepend(typed);
        if (result.size() > kMaxShown)
            result.resize(kMaxShown);
    }
    return result;
}

void PortSelector::updateFilter(const QString& text) {
    _filtered = filterPorts(text);
    if (_dropDown)
        _dropDown->setPorts(_filtered, _port, locales::text("port.hint"));
}

void PortSelector::setPort(int port) {
    // Cleared even when the port is unchanged: a report settles the request, and the same port may
    // be sent again later.
    _pendingPort = 0;
    if (port == _port)
        return;
    // Set before the text, because setText runs updateFilter, which hands _port to the list.
    _port = port;
    _field->setText(QString::number(port));
    // setText emits nothing when the field already shows this number, as after the user typed it,
    // so the highlight has to be moved here.
    if (_dropDown)
        _dropDown->setPorts(_filtered, _port, locales::text("port.hint"));
}

void PortSelector::setEditable(bool editable) {
    // Every new server state passes here (each log line); the style sheet is set only on a change.
    if (editable == _field->isEnabled() && !_field->styleSheet().isEmpty())
        return;
    // restyle reads the field's enabled state, so this must come first.
    _field->setEnabled(editable);
    restyle();
}

PortDropDown* PortSelector::dropDown() const {
    return _dropDown.data();
}

bool PortSelector::isEditable() const {
    return _field->isEnabled();
}

QString PortSelector::hintText() const {
    return _field->placeholderText();
}

// Serves the field's focus events and the geometry events of the watched widgets. The watched
// filters stay installed after the list closes, and the check on _dropDown makes them do nothing
// then. Events are passed on, not swallowed.
bool PortSelector::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _field) {
        if (event->type() == QEvent::FocusIn)
            onFocusChange(true);
        else if (event->type() == QEvent::FocusOut)
            onFocusChange(false);
    } else if (_dropDown) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            placeOverlay();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PortSelector::onFocusChange(bool focused) {
    if (focused) {
        // Filters by the present text: with 8081 in the field the list opens with that one entry.
        updateFilter(_field->text());
        showOverlay();
        return;
    }
    // Not cancelled when the focus comes back: it always closes whatever list is shown then.
    QTimer::singleShot(kFocusLossDelayMs, this, [this] {
        closeOverlay();
        validateAndSubmit();
    });
}

void PortSelector::showOverlay() {
    // Removes a list left from an earlier focus, so there is one at most.
    closeOverlay();
    QWidget* window = this->window();
    if (!window || window == this)
        return;
    // Parented to the window, so the row and its containers do not clip it. It stays hidden until
    // placeOverlay shows it, which needs the ports set first for the height.
    _dropDown = new PortDropDown(window);
    _dropDown->setPorts(_filtered, _port, locales::text("port.hint"));
    connect(_dropDown, &PortDropDown::portPicked, this, [this](int port) { selectPort(port); });
    watchAncestors();
    placeOverlay();
}

void PortSelector::watchAncestors() {
    // The row may have been moved to other parents since the last time, so the old filters go
    // first. Widgets destroyed meanwhile have become null.
    for (const QPointer<QWidget>& widget : std::as_const(_watched))
        if (widget)
            widget->removeEventFilter(this);
    _watched.clear();
    // The list follows the row when it or anything around it moves, resizes, shows or hides.
    for (QWidget* widget = this; widget && widget != window(); widget = widget->parentWidget()) {
        if (widget != this)
            widget->installEventFilter(this);
        _watched.append(widget);
    }
    installEventFilter(this);
}

void PortSelector::placeOverlay() {
    if (!_dropDown)
        return;
    QWidget* window = _dropDown->parentWidget();
    // A row scrolled out of view is visible but has an empty visible region. The list is then
    // hidden, not closed, so a later event can bring it back.
    const bool onScreen = isVisible() && !visibleRegion().isEmpty();
    if (!onScreen) {
        _dropDown->hide();
        return;
    }
    // In the window's coordinates: a row 50 px high at (20, 100) puts the list at (20, 154).
    const QPoint topLeft = mapTo(window, QPoint(0, height() + kDropDownGap));
    _dropDown->setGeometry(QRect(topLeft, QSize(width(), _dropDown->sizeHint().height())));
    _dropDown->show();
    _dropDown->raise();
}

void PortSelector::closeOverlay() {
    if (_dropDown) {
        _dropDown->hide();
        // Deletion is deferred because a pick arrives here from inside the list's own mouse
        // release. Clearing the pointer makes the rest of the code treat the list as gone at once.
        _dropDown->deleteLater();
        _dropDown = nullptr;
    }
}

void PortSelector::selectPort(int port) {
    // The text is set before the focus goes, so the delayed check finds the picked port and not
    // the half-typed one.
    _field->setText(QString::number(port));
    closeOverlay();
    _field->clearFocus();
    changePort(port);
}

// Text that is empty or out of range, such as 0 or 70000, is silently replaced by the port in
// force. The own port is replaced too, but with a message.
void PortSelector::validateAndSubmit() {
    bool ok = false;
    const int typed = _field->text().trimmed().toInt(&ok);
    if (ok && isValidPort(typed) && !isOwnPort(typed)) {
        if (typed != _port && typed != _pendingPort)
            changePort(typed);
        return;
    }
    _field->setText(QString::number(_port));
    if (ok && isOwnPort(typed))
        refuse(typed);
}

void PortSelector::refuse(int port) {
    // Remembered so that retranslate can rebuild the message in the new language; 0 means none was
    // refused.
    _refusedPort = port;
    _refusal->setText(locales::text("port.own", {{QStringLiteral("port"), QString::number(port)}}));
    _refusal->show();
}

void PortSelector::changePort(int port) {
    // Set before anything is sent: a receiver may call setPort right away, and its reset must not
    // be overwritten.
    _pendingPort = port;
    Q_EMIT portChangeRequested(port);
    if (_settingsBloc)
        _settingsBloc->add(OnChangePort(port));
    if (_serverBloc)
        _serverBloc->add(OnSetPort(port));
}

void PortSelector::retranslate() {
    // The whole caption is the translation's: brackets and spacing differ between scripts.
    _caption = locales::text("portSelector.caption");
    elideCaption();
    _field->setPlaceholderText(locales::text("port.hint"));
    if (_refusedPort != 0)
        _refusal->setText(
            locales::text("port.own", {{QStringLiteral("port"), QString::number(_refusedPort)}}));
    if (_dropDown)
        _dropDown->setPorts(_filtered, _port, locales::text("port.hint"));
}

void PortSelector::elideCaption() {
    const int room = std::max(0, _captionLabel->width());
    // Cuts from the full _caption, not from the label's text, so a wider row gets the lost words
    // back.
    _captionLabel->setText(room > 0 ? _captionLabel->fontMetrics().elidedText(_caption, Qt::ElideRight, room)
                                    : _caption);
    _captionLabel->setToolTip(_caption);
}

void PortSelector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideCaption();
    placeOverlay();
}

void PortSelector::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void PortSelector::restyle() {
    const AppTheme& theme = AppTheme::current();
    const ThemeColors& colors = theme.colors();
    _captionLabel->setFont(theme.text().labelMedium.font(font()));
    QPalette captionPalette = _captionLabel->palette();
    captionPalette.setColor(QPalette::WindowText, colors.onSurfaceVariant);
    _captionLabel->setPalette(captionPalette);
    _refusal->setFont(theme.text().labelMedium.font(font()));
    QPalette refusalPalette = _refusal->palette();
    refusalPalette.setColor(QPalette::WindowText, colors.error);
    _refusal->setPalette(refusalPalette);

    TextStyle valueStyle = theme.text().bodyMedium;
    valueStyle.weight = 600;
    _field->setFont(valueStyle.font(font()));
    const bool editable = _field->isEnabled();
    QColor text = colors.onSurface;
    if (!editable)
        text.setAlphaF(0.5f);
    QColor hint = colors.onSurfaceVariant;
    // The text colour is written with its alpha, since a disabled field is drawn at half opacity.
    // The sheet being non-empty is also what setEditable tests.
    _field->setStyleSheet(
        QStringLiteral(
            "QLineEdit { background: transparent; color: %1; border: none; border-bottom: 1px solid %2;"
            " padding: 2px 0px; selection-background-color: %3; }"
            "QLineEdit:focus { border-bottom: 2px solid %3; }")
            .arg(text.name(QColor::HexArgb), colors.outline.name(), colors.primary.name()));
    // The sheet has no rule for the placeholder, so its colour goes through the palette.
    QPalette fieldPalette = _field->palette();
    fieldPalette.setColor(QPalette::PlaceholderText, hint);
    _field->setPalette(fieldPalette);

    const QColor iconColour = editable ? colors.primary : colors.onSurfaceVariant;
    _tag->setPixmap(Icons::pixmap("tag", iconColour, kIconSize, devicePixelRatioF()));
    _arrow->setPixmap(
        Icons::pixmap("arrow_drop_down", colors.onSurfaceVariant, kIconSize + 4, devicePixelRatioF()));
}
