#pragma once

#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

// One picture: a name (the PNG's file name without theme and extension), the size of the window
// it is drawn in, and a function that fills that window (a plain window in the window background
// colour). `build` returns the widget to photograph; null means the whole window.
struct Scene {
    QString name;
    QSize windowSize{935, 515};
    std::function<QWidget*(QWidget* window)> build;
    // The language the scene is drawn in (a long one, to see that texts fit); empty: the run's.
    QString language = {};
};

// Every scene the tool draws. Scene files register themselves at start:
//     static const SceneRegistry::Registration dialogs({{"dialog-migration", {935, 515}, build}});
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
