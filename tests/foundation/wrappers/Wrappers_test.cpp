/*
 * Checks how wrapper widgets place their content and when they act: the nesting order of several
 * wrappers, translation that lasts as long as its wrapper, and a child that is built only when
 * needed. Nesting is read back through parentWidget(), since adding a widget to a layout makes it
 * a child of the layout's widget.
 */
#include "foundation/locales/Translate.h"
#include "foundation/wrappers/DeferredWidget.h"
#include "foundation/wrappers/LocalizationWrapper.h"
#include "foundation/wrappers/MultiWrapper.h"
#include "tests/support/PrefixTranslator.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

MultiWrapper::Wrapper named(const QString& name) {
    // The name is captured by value because the wrapper is called after named() has returned.
    return [name](QWidget* child) {
        auto* frame = new QWidget;
        frame->setObjectName(name);
        auto* layout = new QVBoxLayout(frame);
        layout->addWidget(child);
        return frame;
    };
}

TEST(MultiWrapperTest, FirstWrapperEndsUpOutermost) {
    // Allocated on the heap, because it gets a parent widget, and a parent deletes its children.
    auto* child = new QWidget;
    child->setObjectName("C");
    // The list reads from the outside in: {A, B} around C gives wrapper > A > B > C, so B has to
    // be applied to the child before A.
    MultiWrapper wrapper({named("A"), named("B")}, child);
    ASSERT_NE(child->parentWidget(), nullptr);
    EXPECT_EQ(child->parentWidget()->objectName(), "B");
    ASSERT_NE(child->parentWidget()->parentWidget(), nullptr);
    EXPECT_EQ(child->parentWidget()->parentWidget()->objectName(), "A");
    EXPECT_EQ(wrapper.outermost()->objectName(), "A");
    EXPECT_EQ(wrapper.outermost()->parentWidget(), &wrapper);
}

TEST(MultiWrapperTest, NoWrappersLeaveTheChildAlone) {
    // On the stack this time: with no wrappers nothing becomes its parent.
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
    // The wrapper was destroyed at the end of the block, so the lookup falls back to the key
    // itself.
    EXPECT_EQ(locales::text("logs.title"), "logs.title");
}

TEST(DeferredWidgetTest, BuildsItsChildOnceWhenFirstShownAndNotBefore) {
    int builds = 0;
    QWidget window;
    window.resize(300, 200);
    auto* layout = new QVBoxLayout(&window);
    auto* deferred = new DeferredWidget([&builds]() -> QWidget* {
        ++builds;
        return new QLabel("content");
    });
    layout->addWidget(deferred);
    window.hide();
    deferred->setFixedSize(200, 100);
    // Layout, a fixed size and a round of events all reach the hidden widget here, and none of
    // them may count as being shown.
    QCoreApplication::processEvents();
    EXPECT_EQ(builds, 0) << "hidden: nothing built";
    EXPECT_FALSE(deferred->isBuilt());

    window.show();
    // Checked without processing events, so the child must be built during show() itself.
    EXPECT_EQ(builds, 1);
    ASSERT_NE(deferred->content(), nullptr);
    EXPECT_TRUE(deferred->content()->isVisible()) << "shown with the window";
    EXPECT_EQ(deferred->content()->size(), QSize(200, 100)) << "laid out with the window";
    window.hide();
    window.show();
    EXPECT_EQ(builds, 1);
}

TEST(DeferredWidgetTest, AskingForTheContentBuildsItAtOnce) {
    int builds = 0;
    DeferredWidget deferred([&builds]() -> QWidget* {
        ++builds;
        return new QLabel("content");
    });
    QWidget* reported = nullptr;
    // Connected before content() is called, because the first call builds the child and reports
    // it; a later connection would miss the signal.
    QObject::connect(&deferred, &DeferredWidget::built, [&](QWidget* content) { reported = content; });
    QWidget* content = deferred.content();
    EXPECT_EQ(deferred.content(), content);
    EXPECT_EQ(reported, content);
    EXPECT_EQ(content->parentWidget(), &deferred);
    EXPECT_EQ(builds, 1);
}

} // namespace
