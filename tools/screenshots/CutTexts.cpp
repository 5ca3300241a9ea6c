/*
 * Finds texts that do not fit by comparing the size each label or control asks for with the size
 * it has. It walks the root and its visible descendants, then adds the texts that textFit recorded
 * as elided. Layout must be done before the call, since the current widths and heights are what is
 * judged.
 */
#include "tools/screenshots/CutTexts.h"

#include "foundation/controls/PressableControl.h"
#include "foundation/controls/TextFit.h"

#include <QLabel>
#include <QTextDocument>

namespace {

// A control may give up this much of its padding (half a text button's) and still show its label
// clear of its edges.
constexpr int kPaddingSlack = 12;

// Strips markup so that a finding quotes what the user reads; for AutoText it asks Qt the same
// question QLabel does.
QString plain(const QLabel* label) {
    const Qt::TextFormat format = label->textFormat();
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(label->text())))
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// Keeps a finding on one line and at most 60 characters long: a text of 61 becomes its first 59
// plus the ellipsis.
QString shortened(QString text) {
    text.replace(u'\n', u' ');
    return text.size() > 60 ? text.left(59) + u'…' : text;
}

QString cut(const QString& kind, const QString& text, int needed, int has) {
    return QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(kind, shortened(text)).arg(needed).arg(has);
}

} // namespace

QStringList cutTexts(QWidget* root) {
    QStringList found;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren leaves out the root itself.
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (widget != root && !widget->isVisibleTo(root))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            const QString text = plain(label);
            if (text.trimmed().isEmpty())
                continue;
            // A label elided by its owner keeps the whole text in its tooltip.
            const QString whole = label->toolTip();
            if (text.endsWith(u'…') && whole.size() > 1 && whole != text) {
                found << QStringLiteral("elided \"%1\"").arg(shortened(whole));
            } else if (label->wordWrap()) {
                // Wrapped text adapts to its width, so only a lack of height can cut it.
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height())
                    found << cut(QStringLiteral("label (height)"), text, needed, label->height());
            } else if (label->sizeHint().width() > label->width()) {
                found << cut(QStringLiteral("label"), text, label->sizeHint().width(), label->width());
            }
        } else if (auto* control = qobject_cast<PressableControl*>(widget)) {
            const QString text = control->labelText();
            if (text.isEmpty())
                continue;
            if (control->hasHeightForWidth()) {
                const int needed = control->heightForWidth(control->width());
                // Same reasoning as for wrapped labels; the padding slack applies to widths only.
                if (needed > control->height())
                    found << cut(QStringLiteral("control (height)"), text, needed, control->height());
            } else if (control->sizeHint().width() - kPaddingSlack > control->width()) {
                found << cut(QStringLiteral("control"), text, control->sizeHint().width(), control->width());
            }
        }
    }
    for (const QString& text : textFit::takeElided())
        found << QStringLiteral("elided \"%1\"").arg(shortened(text));
    return found;
}
