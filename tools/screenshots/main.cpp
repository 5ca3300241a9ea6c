// Draws every registered scene in the light and the dark theme into <out>/<scene>-<theme>.png.
// Usage: halvane_screenshots [out-dir] [--assets DIR] [--language CODE] [--only TEXT] [--list] [--check]
// Every text a picture shows cut (too long for its place) is named on stderr; with --check the
// run then fails.
// Each scene runs the application's own services over a temporary home; the running scenes
// listen on the stored port 8081, so run it through tools/safety/guarded.sh (a private network
// where it can).
#include "foundation/controls/TextFit.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"
#include "tools/screenshots/CutTexts.h"
#include "tools/screenshots/SceneRegistry.h"
#include "tools/screenshots/SceneWorld.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <cstdio>

namespace {

// What the window manager draws above the window: a title bar with the window's title.
QPixmap withTitleBar(const QPixmap& content, const QString& title) {
    constexpr int kBarHeight = 34;
    const qreal ratio = content.devicePixelRatio();
    const QSize size = content.deviceIndependentSize().toSize();
    QPixmap framed(QSize(size.width(), size.height() + kBarHeight) * ratio);
    framed.setDevicePixelRatio(ratio);
    const AppTheme& theme = AppTheme::current();
    const QColor bar = theme.isDark() ? QColor(0x24, 0x24, 0x24) : QColor(0xE6, 0xE4, 0xE1);
    framed.fill(bar);
    QPainter painter(&framed);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = theme.text().titleSmall.font(QApplication::font());
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    painter.setFont(font);
    painter.setPen(theme.colors().onSurface);
    painter.drawText(QRect(0, 0, size.width(), kBarHeight), Qt::AlignCenter, title);
    // The close button every window manager draws at the right.
    const QPointF close(size.width() - kBarHeight / 2.0, kBarHeight / 2.0);
    painter.setPen(QPen(theme.colors().onSurfaceVariant, 1.6));
    painter.drawLine(close + QPointF(-4.5, -4.5), close + QPointF(4.5, 4.5));
    painter.drawLine(close + QPointF(-4.5, 4.5), close + QPointF(4.5, -4.5));
    painter.drawPixmap(0, kBarHeight, content);
    return framed;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The preferences file the host names.
    QCoreApplication::setOrganizationName(QStringLiteral("Halvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Halvane Desktop"));

    QString out = "screenshots";
    QString assets = HALVANE_SOURCE_ASSETS_DIR;
    QString language = "en";
    QString only;
    bool list = false;
    bool check = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == "--assets" && i + 1 < args.size())
            assets = args[++i];
        else if (arg == "--language" && i + 1 < args.size())
            language = args[++i];
        else if (arg == "--only" && i + 1 < args.size())
            only = args[++i];
        else if (arg == "--list")
            list = true;
        else if (arg == "--check")
            check = true;
        else
            out = arg;
    }

    if (list) {
        for (const Scene& scene : SceneRegistry::instance().scenes())
            std::printf("%s\n", qPrintable(scene.name));
        return 0;
    }

    Icons::addSearchPath(assets + "/icons");
    if (!QFile::exists(assets + "/translations/" + language + ".json"))
        std::fprintf(stderr, "no translations for %s under %s: the pictures show keys\n",
                     qPrintable(language), qPrintable(assets));
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(out));
        return 1;
    }
    out = QDir(out).absolutePath();

    int written = 0;
    int cutPictures = 0;
    textFit::setRecording(true);
    for (const auto& [themeName, theme] :
         {std::pair{"light", &AppTheme::lightTheme()}, {"dark", &AppTheme::darkTheme()}}) {
        for (const Scene& scene : SceneRegistry::instance().scenes()) {
            if (!only.isEmpty() && !scene.name.contains(only))
                continue;
            AppTheme::apply(*theme);
            const QString sceneLanguage = scene.language.isEmpty() ? language : scene.language;
            SceneWorld world(scene.world, assets, sceneLanguage, theme->isDark());
            world.start();
            QWidget window;
            window.setFixedSize(scene.windowSize);
            window.setAutoFillBackground(true);
            Stage stage{window, world};
            QWidget* subject = scene.build(stage);
            window.show();
            SceneWorld::waitUntil([] { return false; }, std::chrono::milliseconds(60));
            // What was elided while the scene was laid out may have fitted since: the grab paints
            // anew and records what the picture shows.
            textFit::takeElided();
            QPixmap picture = (subject ? subject : &window)->grab();
            const QStringList cut = cutTexts(subject ? subject : &window);
            for (const QString& text : cut)
                std::fprintf(stderr, "cut text in %s-%s (%s): %s\n", qPrintable(scene.name), themeName,
                             qPrintable(sceneLanguage), qPrintable(text));
            cutPictures += cut.isEmpty() ? 0 : 1;
            if (scene.titleBar)
                picture = withTitleBar(picture, window.windowTitle());
            const QString file = QDir(out).filePath(scene.name + '-' + themeName + ".png");
            if (!picture.save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
            ++written;
            world.unmount();
        }
    }
    std::printf("%d pictures in %s, %d with cut text\n", written, qPrintable(out), cutPictures);
    if (check && cutPictures > 0)
        return 2;
    return written > 0 ? 0 : 1;
}
