#pragma once

#include "foundation/theme/AppTheme.h"

#include <QObject>
#include <QVariantAnimation>
#include <optional>

// Moves the application from the current theme to another over 200 ms, applying a blend of the
// two on every step. A new target while one runs starts from the blend on screen.
class ThemeAnimation : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    explicit ThemeAnimation(QObject* parent = nullptr);

    void animateTo(const AppTheme& target);
    // Tests and tools: 0 applies the target at once.
    void setDuration(int milliseconds);
    bool isRunning() const;

Q_SIGNALS:
    void finished();

private:
    QVariantAnimation _animation;
    std::optional<AppTheme> _from;
    std::optional<AppTheme> _to;
};
