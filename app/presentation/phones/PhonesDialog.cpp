/*
 * Shows the phones service's state as a dialog and passes the user's choices back to it. State
 * flows one way: the service's changed signal leads to refresh(), which takes a View from
 * currentView() and hands it to setView(), and that updates the switch, the texts and, if the
 * phones differ, the rows. Clicks go the other way, to the service, and the list follows once the
 * service reports a change. Without a service, clicks on the switch and rows have no effect here
 * and the last View set stays. open() puts the dialog on an overlay, and close() dismisses that
 * overlay.
 */
#include "app/presentation/phones/PhonesDialog.h"

#include "app/presentation/dialogs/DialogCard.h"
#include "app/presentation/header/ToggleSwitch.h"
#include "app/presentation/home/Divider.h"
#include "app/presentation/overlay/Overlay.h"
#include "app/presentation/phones/PhoneRow.h"
#include "app/services/phones/PhonesService.h"
#include "foundation/controls/ZaqButton.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kPadding = 24;
constexpr int kIconSize = 24;
constexpr int kPanelPadding = 14;
constexpr int kPanelRadius = 12;
// About a row and a half: the least the list keeps in a window too low for the whole view.
constexpr int kMinListHeight = 112;

QLabel* makeLabel(QWidget* parent, bool wrap = false) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

void paint(QLabel* label, const TextStyle& style, const QColor& colour) {
    label->setFont(style.font(label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The switch's panel: the surface tinted a little, so the one setting stands apart from the list.
class SwitchPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        // The theme is read at every paint, so the panel keeps no colour that could go stale; a
        // dark theme gets the stronger tint.
        const AppTheme& theme = AppTheme::current();
        QColor fill = theme.colors().primary;
        fill.setAlphaF(theme.isDark() ? 0.16f : 0.07f);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), kPanelRadius, kPanelRadius);
    }
};

// The list: its full height when there is room, less when the window is too low, so the texts
// around it never overlap it.
class PhoneList : public QScrollArea {
public:
    explicit PhoneList(QWidget* parent)
        : QScrollArea(parent) {
        // The list may shrink from 196 to 112 pixels; below that it gives no more room to the
        // texts around it.
        setMinimumHeight(kMinListHeight);
        setMaximumHeight(PhonesDialog::kListHeight);
    }

    // The height asked for is a constant, so more phones make the list scroll instead of making
    // the dialog taller.
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), PhonesDialog::kListHeight}; }
};

} // namespace

PhonesDialog::PhonesDialog(PhonesService* phones, bool standalone, QWidget* parent)
    : QWidget(parent)
    , _phones(phones)
    , _standalone(standalone) {
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, dialogCard::kAccentBarHeight + 18, kPadding, 18);
    layout->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    _icon = makeLabel(this);
    _icon->setFixedSize(kIconSize, kIconSize);
    _title = makeLabel(this);
    titleRow->addWidget(_icon);
    titleRow->addWidget(_title, 1);
    layout->addLayout(titleRow);
    layout->addSpacing(6);
    _intro = makeLabel(this, true);
    layout->addWidget(_intro);
    layout->addSpacing(14);

    _switchPanel = new SwitchPanel(this);
    auto* panel = new QVBoxLayout(_switchPanel);
    panel->setContentsMargins(kPanelPadding, 12, kPanelPadding, 12);
    panel->setSpacing(4);
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(12);
    _switchLabel = makeLabel(_switchPanel, true);
    _switch = new ToggleSwitch(_switchPanel);
    switchRow->addWidget(_switchLabel, 1);
    switchRow->addWidget(_switch, 0, Qt::AlignVCenter);
    panel->addLayout(switchRow);
    _hint = makeLabel(_switchPanel, true);
    panel->addWidget(_hint);
    layout->addWidget(_switchPanel);
    layout->addSpacing(8);

    auto* scroll = new PhoneList(this);
    // restyle() finds the scroll area by this name; change both together.
    scroll->setObjectName(QStringLiteral("phoneScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent: setWidget() below makes the scroll area its owner.
    _list = new QWidget;
    _rowsLayout = new QVBoxLayout(_list);
    _rowsLayout->setContentsMargins(0, 0, 8, 0);
    _rowsLayout->setSpacing(0);
    _empty = makeLabel(_list, true);
    _empty->setAlignment(Qt::AlignCenter);
    // 188 of the list's 196 pixels, so the centred text sits in the middle of the list at full
    // height without making it scroll.
    _empty->setMinimumHeight(kListHeight - 8);
    // rebuildRows() inserts from index 0, so the rows land ahead of this label and the stretch,
    // and the stretch holds them at the top.
    _rowsLayout->addWidget(_empty);
    _rowsLayout->addStretch(1);
    scroll->setWidget(_list);
    // The dialog's surface shows through: no window-coloured box behind the rows.
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the automatic background fill on.
    _list->setAutoFillBackground(false);
    layout->addWidget(scroll);
    layout->addSpacing(12);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(20);
    _limits = makeLabel(this, true);
    footer->addWidget(_limits, 1);
    _done = new ZaqButton("phones.done", this);
    _done->setFixedWidth(140);
    footer->addWidget(_done, 0, Qt::AlignBottom);
    layout->addLayout(footer);

    connect(_done, &PressableControl::clicked, this, &PhonesDialog::close);
    // Passes the wish on to the service; setView() sets the switch's position from the service's
    // answer.
    connect(_switch, &ToggleSwitch::toggleRequested, this, [this](bool on) {
        if (_phones)
            _phones->setOnlyAllowed(on);
    });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
    if (_phones)
        // Queued: a row's own click changes the list, and the row must outlive its click.
        connect(_phones, &PhonesService::changed, this, &PhonesDialog::refresh, Qt::QueuedConnection);

    restyle();
    retranslate();
    _view.standalone = _standalone;
    // setView() rebuilds only when the phones differ from those in _view. With no phones at all
    // both lists are empty, so this call is what decides whether the empty text shows.
    rebuildRows();
    refresh();
}

Overlay* PhonesDialog::open(QWidget* window) {
    _layer = dialogCard::show(window, this);
    // closed() is emitted only through this connection, so a dialog that was not opened on a layer
    // never emits it.
    if (_layer)
        connect(_layer, &Overlay::closed, this, &PhonesDialog::closed);
    return _layer;
}

void PhonesDialog::close() {
    // _layer is null before open(), when there was no window, or once the overlay is gone; the
    // dialog then deletes itself. deleteLater() waits for the event loop, because the call may
    // come from the Done button's own click.
    if (_layer)
        _layer->dismiss();
    else
        deleteLater();
}

PhonesDialog::View PhonesDialog::currentView() const {
    View view;
    view.standalone = _standalone;
    // _phones turns null if the service is destroyed first; the values on show are then carried
    // over, so a refresh changes nothing.
    if (_phones) {
        view.onlyAllowed = _phones->onlyAllowed();
        view.phones = _phones->phones();
    } else {
        view.onlyAllowed = _view.onlyAllowed;
        view.phones = _view.phones;
    }
    return view;
}

void PhonesDialog::refresh() {
    setView(currentView());
}

void PhonesDialog::setView(View view) {
    // Compared before the move below: afterwards _view already holds the new phones and no
    // difference could be seen.
    const bool phonesChanged = view.phones != _view.phones;
    _view = std::move(view);
    _standalone = _view.standalone;
    _switch->setChecked(_view.onlyAllowed);
    // The hint depends on both the switch and the standalone flag, so the texts are written again
    // even when the phones are the same.
    retranslate();
    if (phonesChanged)
        rebuildRows();
}

void PhonesDialog::rebuildRows() {
    // Old widgets are hidden at once, so they take no space, but deleted later, since one of them
    // may still be handling its click. Until then their hidden items stay in the layout behind the
    // new rows.
    for (QWidget* widget : std::as_const(_separators)) {
        widget->hide();
        widget->deleteLater();
    }
    _separators.clear();
    for (PhoneRow* row : std::as_const(_rows)) {
        row->hide();
        row->deleteLater();
    }
    _rows.clear();
    _empty->setVisible(_view.phones.empty());
    // Counts layout positions, not phones: with three phones the rows sit at 0, 2 and 4 and the
    // dividers at 1 and 3.
    int at = 0;
    for (const SeenPhone& phone : _view.phones) {
        if (at > 0) {
            auto* line = new Divider(Qt::Horizontal, _list);
            _rowsLayout->insertWidget(at++, line);
            _separators.append(line);
        }
        auto* row = new PhoneRow(phone, _list);
        connect(row, &PhoneRow::allowClicked, this, [this](const QString& address) {
            // Checked at the click, not at the connection, because the service may have been
            // destroyed in between.
            if (_phones)
                _phones->allow(address);
        });
        connect(row, &PhoneRow::removeClicked, this, [this](const QString& address) {
            if (_phones)
                _phones->remove(address);
        });
        connect(row, &PhoneRow::forgetClicked, this, [this](const QString& address) {
            if (_phones)
                _phones->forget(address);
        });
        _rowsLayout->insertWidget(at++, row);
        _rows.append(row);
    }
}

QString PhonesDialog::hintText() const {
    return _hint->text();
}

QString PhonesDialog::emptyText() const {
    // isHidden() reflects the last setVisible(), so this also works on a dialog that is not on
    // screen.
    return _empty->isHidden() ? QString() : _empty->text();
}

QSize PhonesDialog::sizeHint() const {
    return QSize(kWidth, QWidget::sizeHint().height());
}

void PhonesDialog::retranslate() {
    _title->setText(locales::text("phones.title"));
    // The number comes from the service's own limit, so the text follows when that changes.
    _intro->setText(locales::text("phones.intro", {{"count", QString::number(PhonesService::kMaxPhones)}}));
    _switchLabel->setText(locales::text("phones.only_allowed"));
    QString hint = locales::text(_view.onlyAllowed ? "phones.only_allowed_on" : "phones.only_allowed_off");
    if (_standalone)
        hint += u' ' + locales::text("phones.standalone_note");
    _hint->setText(hint);
    _empty->setText(locales::text("phones.none"));
    _limits->setText(locales::text("phones.limits"));
    // Read back from the label, so it must come after the label's new text is set.
    _switch->setAccessibleName(_switchLabel->text());
}

void PhonesDialog::restyle() {
    const AppTheme& theme = AppTheme::current();
    const ThemeColors& colors = theme.colors();
    // Colour and pixel ratio are baked into the pixmap, so a theme change needs a new one.
    _icon->setPixmap(Icons::pixmap(QStringLiteral("phone"), colors.primary, kIconSize, devicePixelRatioF()));
    paint(_title, theme.text().titleLarge, colors.onSurface);
    paint(_intro, theme.text().bodySmall, colors.onSurfaceVariant);
    paint(_switchLabel, theme.text().labelLarge, colors.onSurface);
    paint(_hint, theme.text().bodySmall, colors.onSurfaceVariant);
    paint(_empty, theme.text().bodyMedium, colors.onSurfaceVariant);
    paint(_limits, theme.text().bodySmall, colors.onSurfaceVariant);
    if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("phoneScroll")))
        scroll->verticalScrollBar()->setStyleSheet(theme.scrollBarStyleSheet());
    update();
}

void PhonesDialog::changeEvent(QEvent* event) {
    // The rows handle the same event themselves and need no rebuild here.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void PhonesDialog::paintEvent(QPaintEvent*) {
    dialogCard::paint(*this);
}
