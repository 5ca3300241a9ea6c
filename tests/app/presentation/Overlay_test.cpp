/*
 * Exercises popup layers stacked over a window: where their content sits, how they follow the
 * window's size and what closes them. The fixture shows a window of 935 by 515, tests open layers
 * with showAt or showCentered, and closing is seen through the layers' signals. Layers are
 * children of the window, so destroying it ends them too.
 */
#include "app/presentation/overlay/Overlay.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(935, 515);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    std::unique_ptr<QWidget> window;
};

QWidget* box(QSize size) {
    auto* widget = new QLabel("popup");
    widget->setFixedSize(size);
    return widget;
}

TEST_F(OverlayTest, LayersStackInOrderAndCoverTheWholeWindowAsItChanges) {
    // Showing a layer from an inner widget must still attach it to the window.
    QWidget* inner = new QWidget(window.get());
    Overlay* first = Overlay::showAt(inner, box({280, 200}), QPoint(600, 60), {});
    Overlay* second =
        Overlay::showCentered(window.get(), box({300, 100}), {Overlay::dialogBarrier(), true, 16});
    EXPECT_EQ(Overlay::layers(window.get()), (QList<Overlay*>{first, second}));
    EXPECT_EQ(first->parentWidget(), window.get());
    EXPECT_EQ(first->content()->geometry(), QRect(600, 60, 280, 200));
    EXPECT_EQ(second->content()->geometry(), QRect((935 - 300) / 2, (515 - 100) / 2, 300, 100));
    // The point lies in the first layer's content but outside the second's, which spans x 317 to
    // 616. Getting the second layer back proves that it lies on top and covers the whole window.
    EXPECT_EQ(window->childAt(QPoint(700, 100)), second);

    window->resize(1000, 600);
    QTest::qWait(10);
    EXPECT_EQ(first->geometry(), window->rect());
    EXPECT_EQ(second->content()->geometry().center(), window->rect().center());
}

TEST_F(OverlayTest, OutsideClickAndEscapeCloseOnlyWhenAllowed) {
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        Overlay::Options options;
        options.dismissOnOutsideClick = allowed;
        QPointer<Overlay> layer = Overlay::showCentered(window.get(), box({200, 100}), options);
        QSignalSpy outside(layer.data(), &Overlay::dismissedFromOutside);
        QSignalSpy closed(layer.data(), &Overlay::closed);
        QTest::mouseClick(layer, Qt::LeftButton, {}, layer->content()->geometry().center());
        EXPECT_EQ(closed.count(), 0);
        QTest::keyClick(layer, Qt::Key_Escape);
        if (!allowed) {
            QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(3, 3));
            EXPECT_EQ(closed.count(), 0);
            EXPECT_TRUE(layer->isVisible());
            layer->dismiss();
        }
        // Escape counts as a dismissal from outside, while a direct dismiss() does not.
        EXPECT_EQ(outside.count(), allowed ? 1 : 0);
        EXPECT_EQ(closed.count(), 1);
        layer->dismiss();
        EXPECT_EQ(closed.count(), 1);
        QTest::qWait(1);
        // Delivers the deferred delete by hand, so the QPointer can be read at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(layer.isNull());
    }
}

TEST_F(OverlayTest, ClosingTheWindowClosesItsLayersOnce) {
    Overlay* layer = Overlay::showCentered(window.get(), box({200, 100}), {});
    int closed = 0;
    QObject::connect(layer, &Overlay::closed, [&] { ++closed; });
    window.reset();
    // No dismiss() was called: destroying the window alone must emit closed, and only once.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Overlay::showCentered(nullptr, box({1, 1}), {}), nullptr);
}

} // namespace
