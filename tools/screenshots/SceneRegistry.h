#pragma once

#include "tools/screenshots/SceneWorld.h"

#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

// Where a scene is built: a plain window in the window background colour, and the application
// around it, started and ready (`world.mount(window)` puts the root screen in the window).
struct Stage {
    QWidget& window;
    SceneWorld& world;
};

// One picture: a name (the PNG's file name without theme and extension), the size of the window
// it is drawn in (the root screen sets its own), how the application around it is set up, whether
// the window manager's title bar is drawn above it, and a function that fills the window.
// `build` returns the widget to photograph; null means the whole window.
struct Scene {
    QString name;
    QSize windowSize{935, 515};
    SceneWorld::Options world{};
    bool titleBar = false;
    std::function<QWidget*(Stage& stage)> build;
    // The language the scene is drawn in (a long one, to see that texts fit); empty: the run's.
    QString language = {};
};

// Every scene the tool draws. Scene files register themselves at start:
//     static const SceneRegistry::Registration dialogs({{.name = "dialog-migration", .build = build}});
// Each scene is drawn once in the light theme and once in the dark theme.
class SceneRegistry {
public:
    struct Registration {
        explicit Registration(std::vector<Scene> scenes);
    };

    static SceneRegistry& instance();
    void add(Scene scene);
    const std::vector<Scene>& scenes() const { return _scenes; }

private:
    std::vector<Scene> _scenes;
};
