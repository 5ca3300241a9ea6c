/*
 * Writes small SVG files into a temporary directory, adds it to the icon search path and checks
 * the drawn pixmaps pixel by pixel.
 */
#include "foundation/theme/Icons.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(IconsTest, DrawsTheNamedSvgInTheGivenColourAndNothingForAMissingOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile svg(dir.filePath("square.svg"));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
              R"(<rect x="6" y="6" width="12" height="12" fill="currentColor"/></svg>)");
    svg.close();
    QFile broken(dir.filePath("broken.svg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<svg");
    broken.close();
    Icons::addSearchPath(dir.path());

    EXPECT_EQ(Icons::path("square"), dir.filePath("square.svg"));
    const QImage square = Icons::pixmap("square", QColor("#DCA24C"), 24).toImage();
    ASSERT_EQ(square.size(), QSize(24, 24));
    // The square covers 6 to 18 of a 24 unit view box, and at 24 pixels one unit is one pixel:
    // (12, 12) lies inside it and (1, 1) outside. The colour asked for takes the place of
    // currentColor.
    EXPECT_EQ(square.pixelColor(12, 12), QColor("#DCA24C"));
    EXPECT_EQ(square.pixelColor(1, 1).alpha(), 0);

    const QImage twice = Icons::pixmap("square", Qt::red, 24, 2.0).toImage();
    EXPECT_EQ(twice.size(), QSize(48, 48));
    // At a ratio of 2.0 the square covers pixels 12 to 36 of 48.
    EXPECT_EQ(twice.pixelColor(24, 24), QColor(Qt::red));

    for (const char* name : {"no_such_icon", "broken", "../square"}) {
        SCOPED_TRACE(name);
        const QImage nothing = Icons::pixmap(name, Qt::red, 18).toImage();
        ASSERT_EQ(nothing.size(), QSize(18, 18));
        // One flag gathers all 18 * 18 = 324 pixels, so a bad icon reports one failure instead of
        // hundreds.
        bool empty = true;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x)
                empty = empty && nothing.pixelColor(x, y).alpha() == 0;
        EXPECT_TRUE(empty);
    }
    EXPECT_FALSE(Icons::exists("no_such_icon"));
}

} // namespace
