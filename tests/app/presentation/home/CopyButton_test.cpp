#include "app/presentation/home/CopyButton.h"
#include "foundation/theme/AppTheme.h"

#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The copy button under the pointer takes the rounded tint every control takes: its corners stay
// the card's colour, where a tool button drew a square frame.
TEST(CopyButton, UnderThePointerItTakesARoundedTintNotASquareFrame) {
    for (const AppTheme* theme : {&AppTheme::lightTheme(), &AppTheme::darkTheme()}) {
        AppTheme::apply(*theme);
        QWidget card;
        card.setAutoFillBackground(true);
        QPalette palette = card.palette();
        palette.setColor(QPalette::Window, theme->colors().surface);
        card.setPalette(palette);
        auto* button = new CopyButton(&card);
        // Away from where the pointer rests offscreen.
        button->move(40, 40);
        card.resize(100, 100);
        card.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));

        const auto pixel = [&](QPoint at) {
            return card.grab().toImage().pixelColor(button->mapTo(&card, at));
        };
        const QPoint corner(0, 0);
        const QPoint edge(CopyButton::kSize / 2, 1);
        ASSERT_FALSE(button->isHovered());
        EXPECT_EQ(pixel(edge), theme->colors().surface);

        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(button, &enter);
        ASSERT_TRUE(button->isHovered());
        EXPECT_NE(pixel(edge), theme->colors().surface);
        EXPECT_EQ(pixel(corner), theme->colors().surface);
    }
    AppTheme::apply(AppTheme::lightTheme());
}

} // namespace
