/*
 * Drives the buttons and the separator as real widgets in a shown window, checking presses,
 * colours, labels and sizes. The fixture's add puts a control into the window's layout and waits
 * for exposure; pressBoth then sends input and counts the clicked signals, while grabbed images
 * show what was actually painted. The current theme and the installed translators are shared by
 * the whole process, so the fixture sets the light theme before and after each test, and a
 * translator is installed only for a scope.
 */
#include "foundation/controls/ZAQSeparator.h"
#include "foundation/controls/ZaqButton.h"
#include "foundation/controls/ZaqOutlinedButton.h"
#include "foundation/controls/ZaqTextButton.h"
#include "foundation/theme/AppTheme.h"
#include "tests/support/PrefixTranslator.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTheme::apply(AppTheme::lightTheme());
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        layout = new QVBoxLayout(window.get());
    }
    // Runs after a failed assertion too, so a test that stopped in the dark theme doesn't pass it
    // on to the next one.
    void TearDown() override { AppTheme::apply(AppTheme::lightTheme()); }

    template <typename T> T* add(T* control) {
        // The layout makes the window the control's parent, so the window deletes it; the returned
        // pointer is good until the fixture goes.
        layout->addWidget(control);
        window->show();
        // EXPECT rather than ASSERT, because a fatal assertion returns void and this function
        // returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return control;
    }

    // Mouse click and Space, each counted.
    static int pressBoth(PressableControl* control) {
        // The spy is new on each call, so the result is 2 when both the click and the key count,
        // and 0 when neither does.
        QSignalSpy clicked(control, &PressableControl::clicked);
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Space);
        return int(clicked.count());
    }

    static QColor pixel(QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }

    std::unique_ptr<QWidget> window;
    QVBoxLayout* layout = nullptr;
};

// One row of the state table: the two switches, then the presses pressBoth should count and the
// look that goes with them.
struct ButtonCase {
    const char* name;
    bool enabled;
    bool loading;
    int presses;
    float backgroundAlpha;
    float labelAlpha;
    int elevation;
};

TEST_F(ControlsTest, ZaqButtonTakesPressesOnlyWhenEnabledAndNotLoading) {
    const ButtonCase cases[] = {
        {"enabled", true, false, 2, 1.0f, 1.0f, 2},
        {"disabled", false, false, 0, 0.5f, 0.7f, 0},
        {"loading", true, true, 0, 1.0f, 1.0f, 2},
        {"loading and disabled", false, true, 0, 0.5f, 0.7f, 0},
    };
    // Each round adds a fresh button under the earlier ones, so no state carries over from the
    // previous row.
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* button = add(new ZaqButton("server.startServer"));
        button->setEnabled(c.enabled);
        button->setLoading(c.loading);
        EXPECT_EQ(pressBoth(button), c.presses);
        // rgb() leaves the alpha out, so the colour and its opacity are checked separately.
        EXPECT_EQ(button->backgroundColor().rgb(), AppTheme::lightTheme().colors().accentFill.rgb());
        // The tolerance allows for rounding of the stored alpha: 0.5 in 8 bits, for example, is
        // 128/255, about 0.502.
        EXPECT_NEAR(button->backgroundColor().alphaF(), c.backgroundAlpha, 0.005);
        EXPECT_EQ(button->labelColor().rgb(), QColor(Qt::white).rgb());
        EXPECT_NEAR(button->labelColor().alphaF(), c.labelAlpha, 0.005);
        EXPECT_EQ(button->elevation(), c.elevation);
    }
}

TEST_F(ControlsTest, LoadingButtonDrawsTheSpinnerInsteadOfTheLabel) {
    auto* button = add(new ZaqButton("server.startServer"));
    // Fixes the numbers below: the sample point is at x = 150 - 40 = 110 and the search covers 85
    // to 135, while a centred 24 px spinner spans 138 to 162 and stays outside it.
    button->setFixedWidth(300);
    QTest::qWait(20);
    const QImage label = button->grab().toImage();
    button->setLoading(true);
    const QImage spinner = button->grab().toImage();
    // The label runs across the middle; the 24 px spinner leaves its far parts plain.
    const QPoint farLeftOfCentre(button->width() / 2 - 40, button->height() / 2);
    auto whiteAround = [](const QImage& image, QPoint at) {
        // Searches a 51 by 13 pixel block for one nearly white pixel, since a single point could
        // fall between two letters.
        for (int dx = -25; dx <= 25; ++dx)
            for (int dy = -6; dy <= 6; ++dy)
                if (image.pixelColor(at + QPoint(dx, dy)).lightness() > 235)
                    return true;
        return false;
    };
    EXPECT_TRUE(whiteAround(label, farLeftOfCentre));
    EXPECT_FALSE(whiteAround(spinner, farLeftOfCentre));
    // Aims 10 px above the centre, near the top of the spinner, as the middle of a ring may be
    // empty.
    EXPECT_TRUE(whiteAround(spinner, QPoint(button->width() / 2, button->height() / 2 - 10)));
}

TEST_F(ControlsTest, OutlinedAndTextButtonsIgnorePressesWhenDisabled) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        auto* outlined = add(new ZaqOutlinedButton("logs.clear", "delete"));
        auto* text = add(new ZaqTextButton("header.guides"));
        outlined->setEnabled(enabled);
        text->setEnabled(enabled);
        EXPECT_EQ(pressBoth(outlined), enabled ? 2 : 0);
        EXPECT_EQ(pressBoth(text), enabled ? 2 : 0);
    }
}

TEST_F(ControlsTest, LabelsAreKeysReadAgainOnALanguageChange) {
    auto* button = add(new ZaqButton("server.startServer"));
    auto* outlined = add(new ZaqOutlinedButton("logs.clear", "delete"));
    auto* text = add(new ZaqTextButton("header.guides"));
    EXPECT_EQ(button->labelText(), "server.startServer");
    // Taken while the label is still the bare key, to show later that the size hint follows the
    // new text and isn't a kept value.
    const int before = button->sizeHint().width();
    halvane::test::PrefixTranslator longer("a much longer translation of ");
    // Declared after the translator it installs, so it is destroyed first.
    halvane::test::ScopedTranslator installed(longer);
    EXPECT_EQ(button->labelText(), "a much longer translation of server.startServer");
    EXPECT_EQ(outlined->labelText(), "a much longer translation of logs.clear");
    EXPECT_EQ(text->labelText(), "a much longer translation of header.guides");
    EXPECT_GT(button->sizeHint().width(), before);
}

TEST_F(ControlsTest, ThemeSwitchReachesEveryControl) {
    auto* button = add(new ZaqButton("server.startServer"));
    auto* outlined = add(new ZaqOutlinedButton("logs.clear", "delete"));
    auto* text = add(new ZaqTextButton("header.guides"));
    // Near the left edge and at half height, away from the centred label, so the pixel is plain
    // fill.
    const QPoint buttonFace(8, button->height() / 2);
    const QPoint outlinedBorder(outlined->width() / 2, 0);

    // Dark comes first because SetUp applied the light theme: both rounds are then real changes.
    for (const AppTheme* theme : {&AppTheme::darkTheme(), &AppTheme::lightTheme()}) {
        SCOPED_TRACE(theme->isDark() ? "dark" : "light");
        AppTheme::apply(*theme);
        const ThemeColors& colors = theme->colors();
        EXPECT_EQ(pixel(button, buttonFace), colors.accentFill);
        EXPECT_EQ(pixel(outlined, outlinedBorder), colors.accentText);
        EXPECT_EQ(outlined->contentColor(), colors.accentText);
        EXPECT_EQ(text->labelColor(), colors.onSurfaceVariant);
        // The text button's label is drawn in that colour: some pixel of it is close.
        const QImage image = text->grab().toImage();
        // The comparison is exact, but one pixel is enough: antialiasing blends the edges of the
        // letters into other shades.
        bool found = false;
        for (int y = 0; y < image.height() && !found; ++y)
            for (int x = 0; x < image.width() && !found; ++x)
                found = image.pixelColor(x, y).rgb() == colors.onSurfaceVariant.rgb();
        EXPECT_TRUE(found);
    }
}

TEST(ZAQSeparatorTest, IsAGapOfItsHeightAndNoWidth) {
    ZAQSeparator gap(15);
    EXPECT_EQ(gap.sizeHint(), QSize(0, 15));
    // Minimum and maximum equal to the hint mean that a layout can neither stretch nor squeeze the
    // gap.
    EXPECT_EQ(gap.minimumSize(), QSize(0, 15));
    EXPECT_EQ(gap.maximumSize(), QSize(0, 15));
}

} // namespace
