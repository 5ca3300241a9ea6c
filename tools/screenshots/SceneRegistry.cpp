/*
 * Collects the scenes of all static Registration objects in one list.
 */
#include "tools/screenshots/SceneRegistry.h"

SceneRegistry::Registration::Registration(std::vector<Scene> scenes) {
    for (Scene& scene : scenes)
        SceneRegistry::instance().add(std::move(scene));
}

SceneRegistry& SceneRegistry::instance() {
    // Created on first use, so registrations work in whatever order static initializers run.
    static SceneRegistry registry;
    return registry;
}

void SceneRegistry::add(Scene scene) {
    _scenes.push_back(std::move(scene));
}
