/*
 * Places the buttons by hand, without a QLayout, either centred on one line or stacked at full
 * width. fitsOnOneLine() makes that choice for both heightForWidth() and arrange(), so the height
 * reported to the enclosing layout matches the placement. Both work from shown(), which leaves out
 * deliberately hidden buttons. A new button, a resize or a layout request leads to a fresh
 * arrange().
 */
#include "app/presentation/dialogs/DialogButtonRow.h"

#include <QEvent>

DialogButtonRow::DialogButtonRow(QWidget* parent)
    : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the enclosing layout to ask heightForWidth(), so the row gets more height when the
    // buttons stack.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DialogButtonRow::addButton(QWidget* button) {
    button->setParent(this);
    _buttons.append(button);
    updateGeometry();
    arrange();
}

QList<QWidget*> DialogButtonRow::shown() const {
    QList<QWidget*> result;
    // Only buttons hidden on purpose; before the first show every child counts as hidden.
    for (QWidget* button : _buttons)
        if (!(button->isHidden() && button->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            result.append(button);
    return result;
}

// Buttons 100 and 80 wide need 100 + 80 + 12 = 192: they fit at 192 and stack at 191. No buttons
// need 0.
bool DialogButtonRow::fitsOnOneLine(int width) const {
    int total = 0;
    const QList<QWidget*> buttons = shown();
    for (QWidget* button : buttons)
        total += button->sizeHint().width();
    if (!buttons.isEmpty())
        total += kSpacing * (buttons.size() - 1);
    return total <= width;
}

QSize DialogButtonRow::sizeHint() const {
    int width = 0;
    int height = 0;
    const QList<QWidget*> buttons = shown();
    for (QWidget* button : buttons) {
        width += button->sizeHint().width();
        height = qMax(height, button->sizeHint().height());
    }
    if (!buttons.isEmpty())
        width += kSpacing * (buttons.size() - 1);
    return QSize(width, height);
}

// The narrowest useful width is that of the widest single button, and the height is the one the
// row needs at that width, usually the stacked one.
QSize DialogButtonRow::minimumSizeHint() const {
    int width = 0;
    for (QWidget* button : shown())
        width = qMax(width, button->minimumSizeHint().width());
    return QSize(width, heightForWidth(width));
}

int DialogButtonRow::heightForWidth(int width) const {
    const QList<QWidget*> buttons = shown();
    if (fitsOnOneLine(width))
        return sizeHint().height();
    int height = 0;
    for (QWidget* button : buttons)
        height += button->sizeHint().height();
    // Two stacked buttons 36 high take 36 + 36 + 12 = 84.
    return height + kSpacing * qMax(0, int(buttons.size()) - 1);
}

void DialogButtonRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

bool DialogButtonRow::event(QEvent* event) {
    // With no layout on this widget, Qt posts this event when a visible row's button changes its
    // size hint, as after a new label. updateGeometry() passes the change on to the enclosing
    // layout.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange();
    }
    return QWidget::event(event);
}

void DialogButtonRow::arrange() {
    const QList<QWidget*> buttons = shown();
    if (fitsOnOneLine(width())) {
        // In a row 400 wide, buttons of 100 and 80 start at (400 - 192) / 2 = 104 and 104 + 100 +
        // 12 = 216. Lower buttons are centred against the tallest.
        int x = (width() - sizeHint().width()) / 2;
        const int lineHeight = sizeHint().height();
        for (QWidget* button : buttons) {
            const QSize size = button->sizeHint();
            button->setGeometry(x, (lineHeight - size.height()) / 2, size.width(), size.height());
            x += size.width() + kSpacing;
        }
        return;
    }
    int y = 0;
    for (QWidget* button : buttons) {
        const int h = button->sizeHint().height();
        button->setGeometry(0, y, width(), h);
        y += h + kSpacing;
    }
}
