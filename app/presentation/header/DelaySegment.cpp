/*
 * Draws a row of delays as one rounded track and lets the user pick one by clicking. Painting and
 * hit testing both use optionRect, so what is clicked is always what is drawn there. A click
 * updates the shown delay first and then emits delayChosen, while setDelay on its own stays
 * silent. Storing the choice is left to whoever listens.
 */
#include "app/presentation/header/DelaySegment.h"

#include "foundation/controls/TextFit.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

DelaySegment::DelaySegment(std::vector<std::chrono::seconds> choices, std::chrono::seconds delay,
                           QWidget* parent)
    : QWidget(parent)
    , _choices(std::move(choices))
    , _delay(delay) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { update(); });
}

QString DelaySegment::label(std::chrono::seconds delay) {
    // Zero and anything below it read as off; 30 seconds, for example, puts 30 into the translated
    // text.
    if (delay <= std::chrono::seconds(0))
        return locales::text("delay.off");
    return locales::text("delay.seconds", {{QStringLiteral("seconds"), QString::number(delay.count())}});
}

// Emits nothing, so code can bring the control in line with a stored value without causing another
// store.
void DelaySegment::setDelay(std::chrono::seconds delay) {
    if (delay == _delay)
        return;
    _delay = delay;
    update();
}

QRect DelaySegment::optionRect(std::size_t index) const {
    // At least 1, so that an empty list of choices can't lead to a division by zero.
    const int count = static_cast<int>(qMax<std::size_t>(1, _choices.size()));
    const int inner = width() - 4;
    // Both edges come from the same formula, so neighbours meet without gaps and rounding never
    // adds up. With four choices and a width of 245, inner is 241 and the edges fall at 2, 62,
    // 122, 182 and 243: the last option takes the spare pixel.
    const int left = 2 + inner * static_cast<int>(index) / count;
    const int right = 2 + inner * static_cast<int>(index + 1) / count;
    return QRect(left, 2, right - left, kHeight - 4);
}

QSize DelaySegment::sizeHint() const {
    // Gives 60 pixels to each option plus the 2-pixel margin on both sides: four choices ask for
    // 244.
    return QSize(4 + 60 * static_cast<int>(_choices.size()), kHeight);
}

void DelaySegment::mousePressEvent(QMouseEvent* event) {
    // Other buttons and a disabled control fall through to QWidget, which leaves the event to the
    // parent.
    if (event->button() != Qt::LeftButton || !isEnabled())
        return QWidget::mousePressEvent(event);
    for (std::size_t i = 0; i < _choices.size(); ++i) {
        if (!optionRect(i).contains(event->position().toPoint()))
            continue;
        // A click on the option already chosen is consumed without a signal. Otherwise the delay
        // is set before the signal, so a listener that reads delay() gets the new value.
        if (_choices[i] != _delay) {
            setDelay(_choices[i]);
            Q_EMIT delayChosen(_choices[i]);
        }
        return;
    }
}

void DelaySegment::changeEvent(QEvent* event) {
    // The labels are looked up while painting, so a repaint is enough to change the language; the
    // enabled state decides the fading.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

void DelaySegment::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::current();
    const ThemeColors& colors = theme.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the track, knob and labels all fade together.
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QRectF track(rect());
    QColor trackColor = colors.onSurfaceVariant;
    trackColor.setAlphaF(0.12f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    const QFont font = theme.text().labelMedium.font(this->font());
    const QFontMetrics metrics(font);
    painter.setFont(font);
    for (std::size_t i = 0; i < _choices.size(); ++i) {
        const QRectF area = optionRect(i);
        // A delay that matches none of the choices leaves the row without a knob.
        const bool chosen = _choices[i] == _delay;
        if (chosen) {
            painter.setPen(Qt::NoPen);
            // The shadow is the knob's own shape moved one pixel down, and it must be painted
            // before the knob that covers most of it.
            painter.setBrush(QColor(0, 0, 0, 40));
            painter.drawRoundedRect(area.translated(0, 1), area.height() / 2, area.height() / 2);
            painter.setBrush(colors.primary);
            painter.drawRoundedRect(area, area.height() / 2, area.height() / 2);
        }
        painter.setPen(chosen ? colors.onPrimary : colors.onSurfaceVariant);
        // Long translations are cut with an ellipsis, keeping 4 pixels free: an option 60 wide
        // leaves 56 for its text.
        painter.drawText(
            area, Qt::AlignCenter,
            textFit::elided(metrics, label(_choices[i]), Qt::ElideRight, static_cast<int>(area.width()) - 4));
    }
}
