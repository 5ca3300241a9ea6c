// Elision through textFit: the text as QFontMetrics elides it, and, while recording, the whole
// text of every cut, once, for the screenshot tool's check.
#include "foundation/controls/TextFit.h"

#include <QFont>
#include <gtest/gtest.h>

namespace {

class TextFitTest : public ::testing::Test {
protected:
    ~TextFitTest() override { textFit::setRecording(false); }

    QFontMetrics metrics{QFont()};
    const QString text = QStringLiteral("Rechercher des mises à jour");
};

TEST_F(TextFitTest, RecordsEachCutTextOnceWhileOn) {
    textFit::setRecording(true);
    const int whole = metrics.horizontalAdvance(text);
    EXPECT_EQ(textFit::elided(metrics, text, Qt::ElideRight, whole + 10), text);
    EXPECT_TRUE(textFit::takeElided().isEmpty());

    const QString shown = textFit::elided(metrics, text, Qt::ElideRight, whole / 2);
    EXPECT_EQ(shown, metrics.elidedText(text, Qt::ElideRight, whole / 2));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    textFit::elided(metrics, text, Qt::ElideRight, whole / 3);
    EXPECT_EQ(textFit::takeElided(), QStringList{text});
    EXPECT_TRUE(textFit::takeElided().isEmpty());
}

TEST_F(TextFitTest, KeepsNothingWhenOff) {
    const QString shown = textFit::elided(metrics, text, Qt::ElideRight, 20);
    EXPECT_NE(shown, text);
    EXPECT_TRUE(textFit::takeElided().isEmpty());
}

} // namespace
