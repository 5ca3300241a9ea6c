/*
 * Tells the user that a guide could not be opened and shows its location as text that can be
 * selected and copied. The base gets an empty column that the constructor fills with the message
 * and the location.
 */
#include "app/presentation/dialogs/GuideNotOpenedDialog.h"

#include "foundation/locales/Translate.h"

#include <QVBoxLayout>

namespace {

QWidget* makeContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return content;
}

} // namespace

GuideNotOpenedDialog::GuideNotOpenedDialog(QString location, QWidget* parent)
    : DesktopDialog("guides", Text::fromKey("notices.guideNotOpenedTitle"), makeContent(),
                    Text::fromKey("update.ok"), std::nullopt, parent)
    , _location(std::move(location))
    , _message(makeMessageLabel())
    , _path(makeMessageLabel()) {
    auto* column = static_cast<QVBoxLayout*>(content()->layout());
    column->addWidget(_message);
    // Set once and left out of retranslate(), since a location does not depend on the language.
    _path->setText(_location);
    _path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A long path breaks anywhere rather than widening the dialog.
    _path->setWordWrap(true);
    column->addWidget(_path);
    // Fills the message, which the base constructor could not reach through its own virtual call.
    retranslate();
}

// The base reads only content that is itself a QLabel and would return an empty string for this
// column.
QString GuideNotOpenedDialog::contentText() const {
    return _message->text() + QLatin1Char('\n') + _path->text();
}

void GuideNotOpenedDialog::retranslate() {
    DesktopDialog::retranslate();
    // Called once by the base before the labels exist.
    if (_message)
        _message->setText(locales::text("notices.guideNotOpened"));
}
