#include "foundation/locales/Translate.h"
#include "foundation/wrappers/LocalizationWrapper.h"
#include "foundation/wrappers/MultiWrapper.h"
#include "tests/support/PrefixTranslator.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

MultiWrapper::Wrapper named(const QString& name) {
    return [name](QWidget* child) {
        auto* frame = new QWidget;
        frame->setObjectName(name);
        auto* layout = new QVBoxLayout(frame);
        layout->addWidget(child);
        return frame;
    };
}

TEST(MultiWrapperTest, FirstWrapperEndsUpOutermost) {
    auto* child = new QWidget;
    child->setObjectName("C");
    MultiWrapper wrapper({named("A"), named("B")}, child);
    ASSERT_NE(child->parentWidget(), nullptr);
    EXPECT_EQ(child->parentWidget()->objectName(), "B");
    ASSERT_NE(child->parentWidget()->parentWidget(), nullptr);
    EXPECT_EQ(child->parentWidget()->parentWidget()->objectName(), "A");
    EXPECT_EQ(wrapper.outermost()->objectName(), "A");
    EXPECT_EQ(wrapper.outermost()->parentWidget(), &wrapper);
}

TEST(MultiWrapperTest, NoWrappersLeaveTheChildAlone) {
    QWidget child;
    EXPECT_EQ(MultiWrapper::compose({}, &child), &child);
}

TEST(LocalizationWrapperTest, TranslatesBelowItWhileItLives) {
    halvane::test::PrefixTranslator translator("de:");
    {
        LocalizationWrapper wrapper(new QWidget, "assets/translations", &translator);
        EXPECT_EQ(wrapper.translationsPath(), "assets/translations");
        EXPECT_EQ(locales::text("logs.title"), "de:logs.title");
    }
    EXPECT_EQ(locales::text("logs.title"), "logs.title");
}

} // namespace
