#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// Our single-colour SVG icons (assets/icons/<name>.svg), drawn in any colour. Looked up in the
// folders added with `addSearchPath`, then in the bundle's Resources/assets/icons, then in the
// Qt resource ":/assets/icons". A missing or broken icon draws nothing; it never fails.
class Icons {
public:
    // Searched before the built-in places; tests and tools add the source tree's folder.
    static void addSearchPath(const QString& directory);
    static QStringList searchPaths();

    // The file of the named icon, or empty when none is found.
    static QString path(const QString& name);
    static bool exists(const QString& name);

    // The icon `size` logical pixels square in `color`, for a screen of `devicePixelRatio`.
    static QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString& name, const QColor& color, int size);
};
