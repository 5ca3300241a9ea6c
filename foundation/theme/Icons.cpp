#include "foundation/theme/Icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>

namespace {

QStringList& extraPaths() {
    static QStringList paths;
    return paths;
}

// Each icon's drawing, read and parsed once (none when the icon does not exist): the screens
// draw the same few icons in several colours and sizes, and parsing costs more than drawing.
// Kept to the end of the process, past the application object its renderers belong to.
QHash<QString, std::shared_ptr<QSvgRenderer>>& svgCache() {
    static auto* cache = new QHash<QString, std::shared_ptr<QSvgRenderer>>;
    return *cache;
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
        std::shared_ptr<QSvgRenderer> renderer;
        if (const QString file = path(name); !file.isEmpty()) {
            QFile in(file);
            if (in.open(QIODevice::ReadOnly))
                renderer = std::make_shared<QSvgRenderer>(in.readAll());
        }
        cached = svgCache().insert(name, renderer && renderer->isValid() ? renderer : nullptr);
    }
    if (const std::shared_ptr<QSvgRenderer>& renderer = *cached) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer->render(&painter, QRectF(0, 0, size, size));
        // Every drawn pixel takes the colour, keeping its coverage.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, size, size), color);
    }
    return QPixmap::fromImage(image);
}

QIcon Icons::icon(const QString& name, const QColor& color, int size) {
    QIcon result;
    result.addPixmap(pixmap(name, color, size, 1.0));
    result.addPixmap(pixmap(name, color, size, 2.0));
    return result;
}
