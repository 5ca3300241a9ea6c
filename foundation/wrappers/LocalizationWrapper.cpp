/*
 * Fills itself with one child and ties the translator's installation to its own lifetime. A null
 * translator is accepted and skips the installation.
 */
#include "foundation/wrappers/LocalizationWrapper.h"

#include <QCoreApplication>
#include <QVBoxLayout>

LocalizationWrapper::LocalizationWrapper(QWidget* child, QString translationsPath, QTranslator* translator,
                                         QWidget* parent)
    : QWidget(parent)
    , _child(child)
    , _translationsPath(std::move(translationsPath))
    , _translator(translator) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
    if (_translator)
        QCoreApplication::installTranslator(_translator);
}

LocalizationWrapper::~LocalizationWrapper() {
    // The QPointer turns null if the translator was destroyed first, so no dangling pointer is
    // passed here.
    if (_translator)
        QCoreApplication::removeTranslator(_translator);
}
