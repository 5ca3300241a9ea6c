#include "foundation/theme/Icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QStringList& extraPaths() {
    static QStringList paths;
    return paths;
}

QHash<QString, QByteArray>& svgCache() {
    static QHash<QString, QByteArray> cache;
    return cache;
}

} // namespace

void Icons::addSearchPath(const QString& directory) {
    if (!extraPaths().contains(directory))
        extraPaths().prepend(directory);
    svgCache().clear();
}

QStringList Icons::searchPaths() {
    QStringList paths = extraPaths();
    // The executable sits in Contents/MacOS of the bundle on every OS.
    paths << QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../Resources/assets/icons");
    paths << ":/assets/icons";
    return paths;
}

QString Icons::path(const QString& name) {
    if (name.isEmpty() || name.contains('/') || name.contains(".."))
        return {};
    for (const QString& dir : searchPaths()) {
        const QString file = dir + '/' + name + ".svg";
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

bool Icons::exists(const QString& name) {
    return !path(name).isEmpty();
}

QPixmap Icons::pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    const int device = qMax(1, qRound(size * devicePixelRatio));
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);

    auto cached = svgCache().constFind(name);
    if (cached == svgCache().constEnd()) {
        QByteArray data;
        if (const QString file = path(name); !file.isEmpty()) {
            QFile in(file);
            if (in.open(QIODevice::ReadOnly))
                data = in.readAll();
        }
        cached = svgCache().insert(name, data);
    }
    if (!cached->isEmpty()) {
        QSvgRenderer renderer(*cached);
        if (renderer.isValid()) {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(0, 0, size, size));
            // Every drawn pixel takes the colour, keeping its coverage.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(QRectF(0, 0, size, size), color);
        }
    }
    return QPixmap::fromImage(image);
}

QIcon Icons::icon(const QString& name, const QColor& color, int size) {
    QIcon result;
    result.addPixmap(pixmap(name, color, size, 1.0));
    result.addPixmap(pixmap(name, color, size, 2.0));
    return result;
}
