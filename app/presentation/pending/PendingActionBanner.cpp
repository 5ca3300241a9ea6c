/*
 * Paints a waiting power action by hand, with two real buttons laid out at the right. setAction
 * stores the action and resets the countdown, then setTimeLeft moves it on; the widget has no
 * timer and relies on its owner to call. Title, detail and icon are derived from the stored action
 * whenever asked, and are empty until there is one. Changes of wording pass through textsChanged,
 * which renews the accessible texts as well as the picture, while a mere move of the progress bar
 * just repaints.
 */
#include "app/presentation/pending/PendingActionBanner.h"

#include "app/presentation/pending/BannerButton.h"
#include "foundation/controls/TextFit.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace {

// Space between badge, texts and buttons; paintEvent uses it on both sides of the texts.
constexpr int kTextGap = 14;
constexpr int kButtonGap = 10;

const char* titleKey(contract::PowerAction action) {
    switch (action) {
    case contract::PowerAction::shutdown:
        return "delay.title_shutdown";
    case contract::PowerAction::restart:
        return "delay.title_restart";
    case contract::PowerAction::sleep:
        return "delay.title_sleep";
    }
    // Reached for a value outside the listed ones, which is then worded as a shutdown; nameKey and
    // iconName fall back the same way.
    return "delay.title_shutdown";
}

const char* nameKey(contract::PowerAction action) {
    switch (action) {
    case contract::PowerAction::shutdown:
        return "delay.action_shutdown";
    case contract::PowerAction::restart:
        return "delay.action_restart";
    case contract::PowerAction::sleep:
        return "delay.action_sleep";
    }
    return "delay.action_shutdown";
}

// Moves each channel from base toward tint by `amount`: 200 toward 100 at 0.2 gives 180. Alpha is
// not carried over, so the result is opaque.
QColor mixed(const QColor& base, const QColor& tint, double amount) {
    const auto channel = [amount](int a, int b) {
        return qRound(a + (b - a) * amount);
    };
    return QColor(channel(base.red(), tint.red()), channel(base.green(), tint.green()),
                  channel(base.blue(), tint.blue()));
}

} // namespace

PendingActionBanner::PendingActionBanner(QWidget* parent)
    : QWidget(parent)
    , _now(new BannerButton("delay.now", BannerButton::Kind::outlined, this))
    , _cancel(new BannerButton("delay.cancel", BannerButton::Kind::filled, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    // The bottom margin equals the progress bar's height, so the buttons are centred in the part
    // above the bar, as the painted texts are.
    row->setContentsMargins(kPadding, 0, kPadding - 4, kProgressHeight);
    row->setSpacing(kButtonGap);
    // Pushes the buttons to the right; the empty stretch is where paintEvent draws badge and
    // texts.
    row->addStretch(1);
    row->addWidget(_now, 0, Qt::AlignVCenter);
    row->addWidget(_cancel, 0, Qt::AlignVCenter);
    // The way out first: Tab from elsewhere in the window reaches Cancel before Now.
    setTabOrder(_cancel, _now);
    connect(_cancel, &BannerButton::clicked, this, &PendingActionBanner::cancelClicked);
    connect(_now, &BannerButton::clicked, this, &PendingActionBanner::nowClicked);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { update(); });
}

QColor PendingActionBanner::background(const AppTheme& theme) {
    // It stands out without giving up the text's contrast.
    const ThemeColors& colors = theme.colors();
    return mixed(colors.surface, colors.primary, theme.isDark() ? 0.28 : 0.2);
}

void PendingActionBanner::setAction(const PendingPowerAction& action) {
    _action = action;
    // Starts at the full delay even if part of it has passed; a following setTimeLeft puts that
    // right.
    _secondsLeft = static_cast<int>(action.delay.count());
    _fractionLeft = 1;
    textsChanged();
}

void PendingActionBanner::setTimeLeft(int seconds, double fraction) {
    // qFuzzyCompare works relative to the size of its arguments and is of no use near 0, which the
    // fraction approaches at the end. Adding 1 to both sides avoids that.
    if (seconds == _secondsLeft && qFuzzyCompare(1 + fraction, 1 + _fractionLeft))
        return;
    // The texts hold whole seconds, so ticks within the same second leave the accessible name
    // alone and move just the bar.
    const bool textChanged = seconds != _secondsLeft;
    _secondsLeft = seconds;
    _fractionLeft = fraction;
    if (textChanged)
        textsChanged();
    else
        update();
}

QString PendingActionBanner::titleText() const {
    if (!_action)
        return {};
    return locales::text(titleKey(_action->action),
                         {{QStringLiteral("seconds"), QString::number(_secondsLeft)}});
}

QString PendingActionBanner::detailText() const {
    if (!_action)
        return {};
    QString detail =
        locales::text("delay.requested_by", {{QStringLiteral("requester"), _action->requestedBy}});
    // The second part appears when this action took the place of another one.
    if (_action->replaced)
        detail += QStringLiteral(" · ") +
                  locales::text("delay.replaces",
                                {{QStringLiteral("action"), locales::text(nameKey(*_action->replaced))}});
    return detail;
}

QString PendingActionBanner::iconName() const {
    if (!_action)
        return {};
    switch (_action->action) {
    case contract::PowerAction::shutdown:
        return QStringLiteral("power");
    case contract::PowerAction::restart:
        return QStringLiteral("restart");
    case contract::PowerAction::sleep:
        return QStringLiteral("moon");
    }
    return QStringLiteral("power");
}

QSize PendingActionBanner::sizeHint() const {
    // The width comes from the layout, so it covers the buttons but not the painted texts, which
    // are shortened to fit instead.
    return QSize(QWidget::sizeHint().width(), kHeight);
}

void PendingActionBanner::textsChanged() {
    // The texts are painted, not held in labels, so assistive tools learn them from here.
    setAccessibleName(titleText());
    setAccessibleDescription(detailText());
    update();
}

void PendingActionBanner::changeEvent(QEvent* event) {
    // The buttons look their labels up as they paint; the accessible texts are stored and must be
    // set again.
    if (event->type() == QEvent::LanguageChange)
        textsChanged();
    QWidget::changeEvent(event);
}

void PendingActionBanner::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::current();
    const ThemeColors& colors = theme.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.fillRect(rect(), background(theme));
    // The height above the progress bar, 64 - 3 = 61, in which badge and texts are centred; the
    // badge's top is at (61 - 40) / 2 = 10.5.
    const int body = height() - kProgressHeight;
    QColor track = colors.primary;
    track.setAlphaF(0.3f);
    painter.fillRect(QRect(0, body, width(), kProgressHeight), track);
    // A QRectF keeps the fraction of a pixel, so the bar shrinks smoothly between ticks.
    painter.fillRect(QRectF(0, body, width() * _fractionLeft, kProgressHeight), colors.primary);

    const QRectF badge(kPadding, (body - kBadgeSize) / 2.0, kBadgeSize, kBadgeSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.primary);
    painter.drawEllipse(badge);
    const QPointF iconAt = badge.center() - QPointF(kIconSize / 2.0, kIconSize / 2.0);
    painter.drawPixmap(iconAt, Icons::pixmap(iconName(), colors.onPrimary, kIconSize, devicePixelRatioF()));

    // With padding 20 and badge 40 the texts start at 20 + 40 + 14 = 74.
    const int left = static_cast<int>(badge.right()) + kTextGap;
    // The texts end before Now, the left one of the two buttons, whose place depends on the
    // translated labels.
    const int right = _now->geometry().left() - kTextGap;
    // In a narrow window the difference can go below zero.
    const int room = qMax(0, right - left);
    const QFont titleFont = theme.text().titleMedium.font(font());
    const QFont detailFont = theme.text().labelMedium.font(font());
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics detailMetrics(detailFont);
    const int lineGap = 2;
    // Centres both lines as one block: heights of 20 and 16 give (61 - 20 - 2 - 16) / 2 = 11.
    const int top = (body - titleMetrics.height() - lineGap - detailMetrics.height()) / 2;

    painter.setFont(titleFont);
    painter.setPen(colors.onSurface);
    painter.drawText(QRect(left, top, room, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     textFit::elided(titleMetrics, titleText(), Qt::ElideRight, room));
    // The detail is cut in the middle, which keeps its end, where the replaced action is named;
    // the title loses its end.
    painter.setFont(detailFont);
    painter.setPen(colors.onTintVariant);
    painter.drawText(QRect(left, top + titleMetrics.height() + lineGap, room, detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     textFit::elided(detailMetrics, detailText(), Qt::ElideMiddle, room));
}
