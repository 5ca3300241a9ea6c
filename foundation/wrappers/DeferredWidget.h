#pragma once

#include <QWidget>
#include <functional>

// Holds the place of a child that is built only when it is about to be seen: when this widget is
// first shown (its window's show, before the window appears on the screen), or when content() is
// asked for. A window that starts hidden and stays so never pays for building its screens.
class DeferredWidget : public QWidget {
    Q_OBJECT
public:
    using Build = std::function<QWidget*()>;

    explicit DeferredWidget(Build build, QWidget* parent = nullptr);

    // The child, built now if it was not yet.
    QWidget* content();
    bool isBuilt() const { return _content != nullptr; }

Q_SIGNALS:
    // The child has just been built and put in its place.
    void built(QWidget* content);

protected:
    bool event(QEvent* event) override;

private:
    Build _build;
    QWidget* _content = nullptr;
};
