/*
 * Offers a newer version by showing both version numbers with a download and a later button. The
 * primary action passes the page to the opener, which is asked first whether it can open it.
 */
#include "app/presentation/dialogs/UpdateDialog.h"

#include "platform/UrlOpener.h"

UpdateDialog::UpdateDialog(QString currentVersion, QString latestVersion, QUrl downloadPage,
                           UrlOpener* opener, QWidget* parent)
    : DesktopDialog("update", Text::fromKey("update.title"), makeMessageLabel(),
                    Text::fromKey("update.download"), Text::fromKey("update.later"), parent)
    , _currentVersion(std::move(currentVersion))
    , _latestVersion(std::move(latestVersion))
    , _downloadPage(std::move(downloadPage))
    , _opener(opener) {
    // The parameters have been moved from by now, so the members are read: 1.2.0 and 1.3.0 give
    // "1.2.0 → 1.3.0".
    if (auto* label = qobject_cast<QLabel*>(content()))
        label->setText(_currentVersion + QStringLiteral(" \u2192 ") + _latestVersion);
}

void UpdateDialog::primaryAction() {
    openWebsite();
}

void UpdateDialog::openWebsite() {
    // A page the system cannot open is ignored; the dialog closes all the same.
    if (!_opener || !_downloadPage.isValid() || _downloadPage.isEmpty())
        return;
    if (_opener->canOpen(_downloadPage))
        _opener->open(_downloadPage);
}
