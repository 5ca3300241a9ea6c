// Draws every registered scene in the light and the dark theme into <out>/<scene>-<theme>.png.
// Usage: halvane_screenshots [out-dir] [--assets DIR] [--language CODE] [--only TEXT] [--list]
#include "foundation/locales/JsonTranslator.h"
#include "foundation/locales/TranslationTable.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"
#include "tools/screenshots/SceneRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cstdio>

namespace {

// Installs `language`'s table from `assets` into `translator`; false when there is none.
bool loadLanguage(JsonTranslator& translator, const QString& assets, const QString& language) {
    QFile file(assets + "/translations/" + language + ".json");
    const Result<TranslationTable> table = file.open(QIODevice::ReadOnly)
                                               ? parseTranslationTable(file.readAll())
                                               : Result<TranslationTable>(Failure{});
    if (!table)
        return false;
    translator.setTable(*table, language);
    QCoreApplication::installTranslator(&translator);
    return true;
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QString out = "screenshots";
    QString assets = HALVANE_SOURCE_ASSETS_DIR;
    QString language = "en";
    QString only;
    bool list = false;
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
        else
            out = arg;
    }

    if (list) {
        for (const Scene& scene : SceneRegistry::instance().scenes())
            std::printf("%s\n", qPrintable(scene.name));
        return 0;
    }

    Icons::addSearchPath(assets + "/icons");
    JsonTranslator translator;
    if (!loadLanguage(translator, assets, language)) {
        std::fprintf(stderr, "no translations for %s under %s: the pictures show keys\n",
                     qPrintable(language), qPrintable(assets));
    }

    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(out));
        return 1;
    }

    int written = 0;
    for (const auto& [themeName, theme] :
         {std::pair{"light", &AppTheme::lightTheme()}, {"dark", &AppTheme::darkTheme()}}) {
        AppTheme::apply(*theme);
        for (const Scene& scene : SceneRegistry::instance().scenes()) {
            if (!only.isEmpty() && !scene.name.contains(only))
                continue;
            // A scene's own language stands in for the run's while it is drawn.
            JsonTranslator sceneTranslator;
            if (!scene.language.isEmpty() && scene.language != language &&
                !loadLanguage(sceneTranslator, assets, scene.language))
                std::fprintf(stderr, "no translations for %s: %s shows keys\n", qPrintable(scene.language),
                             qPrintable(scene.name));
            QWidget window;
            window.setFixedSize(scene.windowSize);
            window.setAutoFillBackground(true);
            QWidget* subject = scene.build(&window);
            window.show();
            settle();
            const QPixmap picture = (subject ? subject : &window)->grab();
            const QString file = QDir(out).filePath(scene.name + '-' + themeName + ".png");
            if (!picture.save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
            ++written;
        }
    }
    std::printf("%d pictures in %s\n", written, qPrintable(QDir(out).absolutePath()));
    return written > 0 ? 0 : 1;
}
