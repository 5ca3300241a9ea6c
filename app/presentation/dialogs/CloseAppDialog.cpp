/*
 * Asks whether to quit, with wording and icon picked by the operation mode. ask() creates the
 * dialog, waits for its choice and reduces that to a bool: the secondary button gives true, while
 * the primary button, Escape or a missing window give false.
 */
#include "app/presentation/dialogs/CloseAppDialog.h"

#include "foundation/locales/Translate.h"

namespace {

// The parts carry their own spacing (languages differ in whether words are separated).
QString paragraph(const char* first, const char* bold, const char* last) {
    // Each part is escaped on its own, so a translation containing "a < b" shows as written and
    // the bold tags are the only markup.
    return locales::text(first).toHtmlEscaped() + "<b>" + locales::text(bold).toHtmlEscaped() + "</b>" +
           locales::text(last).toHtmlEscaped();
}

} // namespace

CloseAppDialog::CloseAppDialog(bool standalone, QWidget* parent)
    : DesktopDialog(standalone ? "info" : "warning",
                    Text::fromKey(standalone ? "exit.standalone_dialog_title" : "exit.dialog_title"),
                    makeMessageLabel(Qt::RichText), Text::fromKey("exit.keep_opened"),
                    Text::fromKey("exit.close_anyway"), parent)
    , _standalone(standalone)
    , _message(qobject_cast<QLabel*>(content())) {
    // open() reads this flag when it creates the layer, so it has to be set before the dialog is
    // shown.
    setDismissOnOutsideClick(false);
    retranslate();
}

QCoro::Task<bool> CloseAppDialog::ask(QWidget* window, bool standalone) {
    // Created without a parent, so it deletes itself even when no window could show it. After the
    // await only the returned choice is used, because the dialog may be gone.
    auto* dialog = new CloseAppDialog(standalone);
    co_return quits(co_await dialog->exec(window));
}

void CloseAppDialog::retranslate() {
    DesktopDialog::retranslate();
    if (!_message)
        return;
    if (_standalone)
        _message->setText(paragraph("exit.standalone_dialog_message_part1",
                                    "exit.standalone_dialog_message_bold",
                                    "exit.standalone_dialog_message_part2"));
    else
        _message->setText(
            paragraph("exit.dialog_message_part1", "exit.dialog_message_bold", "exit.dialog_message_part2"));
}
