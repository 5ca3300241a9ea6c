/*
 * Draws the raised button and runs its spinner. Colours, fonts and label are looked up at each
 * paint or size request, so a theme or language change needs only the base class's restyle.
 * Loading blocks presses through `acceptsPresses`, which also suppresses the hover shade and the
 * focus ring, while the colours depend on the enabled state alone. The animation runs only when
 * the button is both loading and visible.
 */
#include "foundation/controls/ZaqButton.h"

#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Room around the face for the shadow of the raised state, so both states line up.
constexpr QMargins kShadowRoom(1, 0, 1, 3);

// Scales the alpha the colour already has instead of replacing it: a theme colour at 0.8 faded by
// 0.5 ends at 0.4.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

} // namespace

ZaqButton::ZaqButton(const char* labelKey, QWidget* parent)
    : PressableControl(parent)
    , _labelKey(labelKey) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _spin.setStartValue(0.0);
    _spin.setEndValue(360.0);
    _spin.setDuration(1000);
    _spin.setLoopCount(-1);
    // The signal only asks for a repaint; paintEvent reads the current angle from the animation
    // itself.
    connect(&_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ZaqButton::setLabelKey(const char* labelKey) {
    _labelKey = labelKey;
    restyle();
}

void ZaqButton::setLiteralLabel(QString text) {
    // labelText prefers the key, so it has to be cleared for the literal to show. Setting a
    // non-empty key later takes over again.
    _labelKey.clear();
    _literal = std::move(text);
    restyle();
}

QString ZaqButton::labelText() const {
    return _labelKey.isEmpty() ? _literal : locales::text(_labelKey.constData());
}

void ZaqButton::setLoading(bool loading) {
    if (_loading == loading)
        return;
    _loading = loading;
    updateSpinner();
    update();
}

bool ZaqButton::acceptsPresses() const {
    return PressableControl::acceptsPresses() && !_loading;
}

QColor ZaqButton::backgroundColor() const {
    const ThemeColors& c = AppTheme::current().colors();
    return isEnabled() ? c.accentFill : withAlpha(c.accentFill, 0.5);
}

QColor ZaqButton::labelColor() const {
    const ThemeColors& c = AppTheme::current().colors();
    return isEnabled() ? c.onPrimary : withAlpha(c.onPrimary, 0.7);
}

int ZaqButton::elevation() const {
    return isEnabled() ? 2 : 0;
}

QSize ZaqButton::sizeHint() const {
    const TextStyle& style = AppTheme::current().text().titleLarge;
    const QFontMetrics metrics(style.font(font()));
    // The height leaves room for the spinner even when it is not shown, and the width is that of
    // the label even while loading, so the button keeps its size when loading starts or ends.
    const int content = qMax(metrics.height(), kSpinnerSize);
    const int width = metrics.horizontalAdvance(labelText()) + 2 * AppTheme::kButtonPaddingHorizontal;
    return QSize(width + kShadowRoom.left() + kShadowRoom.right(),
                 content + 2 * AppTheme::kButtonPaddingVertical + kShadowRoom.top() + kShadowRoom.bottom());
}

QSize ZaqButton::minimumSizeHint() const {
    return QSize(2 * AppTheme::kButtonPaddingHorizontal + kSpinnerSize, sizeHint().height());
}

void ZaqButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).marginsRemoved(kShadowRoom);
    const double radius = AppTheme::kButtonRadius;

    if (elevation() > 0) {
        // A soft shadow under the face: a few widening layers of low opacity.
        painter.setPen(Qt::NoPen);
        for (int i = 1; i <= 3; ++i) {
            // The opacities fall to 17, 12 and 7 of 255 while each layer sits one pixel lower; the
            // third uses up the 3 px of room below the face.
            painter.setBrush(QColor(0, 0, 0, 22 - 5 * i));
            painter.drawRoundedRect(face.translated(0, i).adjusted(-0.5 * i, 0, 0.5 * i, 0), radius, radius);
        }
    }

    QColor background = backgroundColor();
    if (acceptsPresses() && (isDown() || isHovered()))
        background = background.darker(isDown() ? 112 : 106);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(face, radius, radius);

    if (hasKeyboardFocus() && acceptsPresses()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(labelColor(), 0.6), 1.5));
        // The ring lies 2 px inside the face, and its radius shrinks by the same 2 px so that the
        // corners run parallel.
        painter.drawRoundedRect(face.adjusted(2, 2, -2, -2), radius - 2, radius - 2);
    }

    if (_loading) {
        const QRectF box(face.center().x() - kSpinnerSize / 2.0, face.center().y() - kSpinnerSize / 2.0,
                         kSpinnerSize, kSpinnerSize);
        // The pen is centred on its path, so moving the arc in by half the stroke, 1.25 px, keeps
        // it within the 24 px box.
        const double inset = kSpinnerStroke / 2;
        QPen pen(labelColor(), kSpinnerStroke);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The minus sign makes
        // the spinner turn clockwise: at 90 degrees the start is -1440. The span of 270 degrees
        // leaves a quarter open.
        const int start = -qRound(_spin.currentValue().toDouble() * 16);
        painter.drawArc(box.adjusted(inset, inset, -inset, -inset), start, 270 * 16);
        return;
    }

    painter.setPen(labelColor());
    painter.setFont(AppTheme::current().text().titleLarge.font(font()));
    painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, labelText());
}

void ZaqButton::showEvent(QShowEvent* event) {
    // A button set to loading while hidden has not started its animation, so the check is repeated
    // here.
    updateSpinner();
    PressableControl::showEvent(event);
}

void ZaqButton::hideEvent(QHideEvent* event) {
    updateSpinner();
    PressableControl::hideEvent(event);
}

void ZaqButton::updateSpinner() {
    // Spin only while someone can see it.
    if (_loading && isVisible())
        _spin.start();
    else
        _spin.stop();
}
