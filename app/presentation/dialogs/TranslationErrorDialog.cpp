/*
 * Builds a dialog from fixed English text: a message, a read-only report box and, given a support
 * address, a contact line, stacked in one column. The base class receives an empty content widget,
 * and the constructor fills its layout afterwards. Colours are applied at construction and again
 * on each theme change, while the text getters read back from the widgets.
 */
#include "app/presentation/dialogs/TranslationErrorDialog.h"

#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The layout has to stay a QVBoxLayout, because the constructor casts it back without a check.
QWidget* makeContent() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    return content;
}

} // namespace

TranslationErrorDialog::TranslationErrorDialog(QString report, QString supportEmail, QWidget* parent)
    : DesktopDialog("translate", Text::fromLiteral("Translation Error"), makeContent(),
                    Text::fromLiteral("OK"), std::nullopt, parent) {
    auto* layout = static_cast<QVBoxLayout*>(content()->layout());

    _message = makeMessageLabel();
    _message->setText(kMessage);
    layout->addWidget(_message);

    _report = new QPlainTextEdit;
    _report->setReadOnly(true);
    _report->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _report->setFixedHeight(kReportHeight);
    _report->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _report->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // One pixel under the theme's small body text, so 12 would give 11. It is set once, as
    // restyleContent leaves the font alone.
    mono.setPixelSize(AppTheme::current().text().bodySmall.pixelSize - 1);
    _report->setFont(mono);
    _report->setPlainText(report);
    layout->addWidget(_report);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyleContent(); });
    restyleContent();

    _contact = makeMessageLabel();
    _contact->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!supportEmail.isEmpty()) {
        _contact->setText(kContactPrefix + supportEmail);
        layout->addWidget(_contact);
    } else {
        // The label was not added to the layout, so it is deleted here; the null tells contactText
        // and contentText to leave the line out.
        delete _contact;
        _contact = nullptr;
    }
}

QString TranslationErrorDialog::report() const {
    return _report->toPlainText();
}

QString TranslationErrorDialog::contactText() const {
    return _contact ? _contact->text() : QString();
}

QString TranslationErrorDialog::contentText() const {
    QStringList parts{_message->text(), report()};
    if (_contact)
        parts << _contact->text();
    return parts.join('\n');
}

void TranslationErrorDialog::restyleContent() {
    const AppTheme& theme = AppTheme::current();
    QPalette p = _report->palette();
    p.setColor(QPalette::Base, theme.colors().tertiary);
    p.setColor(QPalette::Text, theme.colors().onSurface);
    _report->setPalette(p);
    _report->setFrameShape(QFrame::NoFrame);
    _report->verticalScrollBar()->setStyleSheet(theme.scrollBarStyleSheet());
}
