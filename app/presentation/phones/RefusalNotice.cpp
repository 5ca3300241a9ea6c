/*
 * Shows one refused power request as a card with Allow and Ignore. setRefusal() replaces the
 * address and action on show; the buttons only emit signals, and whoever shows the card acts on
 * them. Texts, fonts and button arrangement depend on each other, so retranslate() and restyle()
 * both end by calling fitButtons(). The card does not resize itself to its text: its owner asks
 * preferredHeight() for the height that fits what it holds.
 */
#include "app/presentation/phones/RefusalNotice.h"

#include "app/presentation/pending/BannerButton.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kPadding = 16;

// The switch has no default, so compilers that check enum switches can warn about a new action; a
// value outside the three gets the shutdown title.
const char* titleKey(contract::PowerAction action) {
    switch (action) {
    case contract::PowerAction::shutdown:
        return "phones.asked_shutdown";
    case contract::PowerAction::restart:
        return "phones.asked_restart";
    case contract::PowerAction::sleep:
        return "phones.asked_sleep";
    }
    return "phones.asked_shutdown";
}

// Moves each channel from base towards tint by `amount`: from 255 towards 55 at 0.07 gives 241.
// Alpha is not carried over, so the result is opaque.
QColor mixed(const QColor& base, const QColor& tint, double amount) {
    const auto channel = [amount](int a, int b) {
        return qRound(a + (b - a) * amount);
    };
    return QColor(channel(base.red(), tint.red()), channel(base.green(), tint.green()),
                  channel(base.blue(), tint.blue()));
}

QLabel* wrappingLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

void paint(QLabel* label, const TextStyle& style, const QColor& colour) {
    label->setFont(style.font(label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

RefusalNotice::RefusalNotice(QWidget* parent)
    : QWidget(parent)
    , _badge(new QLabel(this))
    , _title(wrappingLabel(this))
    , _detail(wrappingLabel(this))
    , _allow(new BannerButton("phones.allow", BannerButton::Kind::outlined, this))
    , _ignore(new BannerButton("phones.ignore", BannerButton::Kind::filled, this))
    , _buttons(new QHBoxLayout) {
    setFixedWidth(kWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding - 2);
    row->setSpacing(12);
    _badge->setFixedSize(kBadgeSize, kBadgeSize);
    _badge->setAlignment(Qt::AlignCenter);
    row->addWidget(_badge, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(_title);
    column->addWidget(_detail);
    column->addSpacing(8);
    _buttons->setSpacing(10);
    // The leading stretch pushes the buttons to the right while they stand side by side.
    _buttons->addStretch(1);
    _buttons->addWidget(_allow);
    _buttons->addWidget(_ignore);
    column->addLayout(_buttons);
    row->addLayout(column, 1);

    // Letting a phone in takes a deliberate step: Tab reaches Ignore first.
    setTabOrder(_ignore, _allow);
    // The address is read at the click, so Allow concerns the refusal on show at that moment, not
    // an earlier one.
    connect(_allow, &BannerButton::clicked, this, [this] { Q_EMIT allowClicked(_address); });
    connect(_ignore, &BannerButton::clicked, this, &RefusalNotice::ignoreClicked);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
    restyle();
    retranslate();
}

// A new address or action can make the title wrap differently, so a height measured before this
// call may no longer fit.
void RefusalNotice::setRefusal(const QString& address, contract::PowerAction action) {
    _address = address;
    _action = action;
    retranslate();
}

int RefusalNotice::preferredHeight() {
    // Fonts settle when a widget is polished; measured before, a wrapped title comes out short.
    ensurePolished();
    for (QLabel* label : {_title, _detail})
        label->ensurePolished();
    // Polishing can change the labels' fonts, so the theme's are applied again before measuring.
    restyle();
    // Drops the sizes the layout has cached, which may stem from earlier fonts or texts.
    layout()->invalidate();
    return layout()->totalHeightForWidth(kWidth);
}

QString RefusalNotice::titleText() const {
    return _title->text();
}

QString RefusalNotice::detailText() const {
    return _detail->text();
}

void RefusalNotice::retranslate() {
    _title->setText(locales::text(titleKey(_action), {{QStringLiteral("address"), _address}}));
    _detail->setText(locales::text("phones.not_allowed"));
    // Assistive tools get the title and detail as the card's own name and description; both are
    // read back from labels set just above.
    setAccessibleName(_title->text());
    setAccessibleDescription(_detail->text());
    fitButtons();
}

void RefusalNotice::fitButtons() {
    // Side by side where both labels fit beside the badge; stacked, full width, where they do not.
    const int room = kWidth - 2 * kPadding - kBadgeSize - layout()->spacing();
    const int needed = _allow->sizeHint().width() + _buttons->spacing() + _ignore->sizeHint().width();
    const bool stacked = needed > room;
    _buttons->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Preferred lets a stacked button grow to the column's width; Fixed holds it at its own width
    // beside the other.
    for (BannerButton* button : {_allow, _ignore})
        button->setSizePolicy(stacked ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RefusalNotice::restyle() {
    const AppTheme& theme = AppTheme::current();
    const ThemeColors& colors = theme.colors();
    paint(_title, theme.text().labelLarge, colors.onSurface);
    paint(_detail, theme.text().bodySmall, colors.onSurfaceVariant);
    // Sized in device pixels but painted in logical ones: at a ratio of 1.5 the pixmap is 54
    // pixels wide, and the circle below still spans 36.
    QPixmap badge(QSize(kBadgeSize, kBadgeSize) * devicePixelRatioF());
    badge.setDevicePixelRatio(devicePixelRatioF());
    // A new pixmap's content is undefined; without this the corners outside the circle could show
    // anything.
    badge.fill(Qt::transparent);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.error);
    painter.drawEllipse(QRectF(0, 0, kBadgeSize, kBadgeSize));
    // (36 - 20) / 2 = 8 pixels on each side centre the icon in the circle.
    const double inset = (kBadgeSize - kIconSize) / 2.0;
    painter.drawPixmap(QPointF(inset, inset), Icons::pixmap(QStringLiteral("shield"), colors.onError,
                                                            kIconSize, devicePixelRatioF()));
    // Painting must end before the label takes the pixmap.
    painter.end();
    _badge->setPixmap(badge);
    fitButtons();
    update();
}

void RefusalNotice::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

QColor RefusalNotice::background(const AppTheme& theme) {
    const ThemeColors& colors = theme.colors();
    return mixed(colors.surface, colors.error, theme.isDark() ? 0.16 : 0.07);
}

void RefusalNotice::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::current();
    const ThemeColors& colors = theme.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A soft shadow, then the surface tinted with the error colour: a refusal, not an action.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -3);
    // The card stops 3 pixels above the widget's bottom edge; the shadow, shifted down by 2, ends
    // 1 pixel above it and is not cut off.
    QPainterPath shadow;
    shadow.addRoundedRect(card.translated(0, 2), kCornerRadius, kCornerRadius);
    painter.fillPath(shadow, QColor(0, 0, 0, theme.isDark() ? 90 : 40));
    QPainterPath body;
    body.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter.fillPath(body, background(theme));
    QColor edge = colors.error;
    edge.setAlphaF(0.55f);
    // Drawn last so the fill does not cover it. The line is centred on the card's edge, and its
    // outer half falls in the 1 pixel left free around the card.
    painter.setPen(QPen(edge, 1));
    painter.drawPath(body);
}
