/*
 * Looks for the definition on disk and defaults to no companion files.
 */
#include "app/services/standalone/ServiceManager.h"

#include <QFileInfo>

bool ServiceManager::definitionExists() const {
    // A dangling symlink counts as absent.
    return QFileInfo::exists(definitionPath());
}

QList<StagedFile> ServiceManager::companionFiles(const QString&) const {
    return {};
}
