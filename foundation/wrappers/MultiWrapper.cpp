/*
 * Folds a list of wrapper functions around a child and lays out the result to fill this widget.
 */
#include "foundation/wrappers/MultiWrapper.h"

#include <QVBoxLayout>

MultiWrapper::MultiWrapper(std::vector<Wrapper> wrappers, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , _outermost(compose(wrappers, child)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_outermost);
}

QWidget* MultiWrapper::compose(const std::vector<Wrapper>& wrappers, QWidget* child) {
    QWidget* current = child;
    // Each wrapper receives the previous one's result, so one that drops its argument loses
    // everything inside it.
    for (auto it = wrappers.rbegin(); it != wrappers.rend(); ++it)
        current = (*it)(current);
    return current;
}
