#pragma once

#include "app/presentation/dialogs/DesktopDialog.h"

#include <QUrl>

class UrlOpener;

// Tells that a newer version exists: "{current} → {latest}". Download opens the download page
// (when the system can open it) and closes without waiting; Later closes.
class UpdateDialog : public DesktopDialog {
    Q_OBJECT
public:
    // An empty `downloadPage` (no address configured) or a null opener opens nothing.
    UpdateDialog(QString currentVersion, QString latestVersion, QUrl downloadPage, UrlOpener* opener,
                 QWidget* parent = nullptr);

    QString currentVersion() const { return _currentVersion; }
    QString latestVersion() const { return _latestVersion; }
    QUrl downloadPage() const { return _downloadPage; }

protected:
    void primaryAction() override;

private:
    void openWebsite();

    QString _currentVersion;
    QString _latestVersion;
    QUrl _downloadPage;
    UrlOpener* _opener;
};
