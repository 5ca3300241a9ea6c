/*
 * Shows two top-level windows, orders all windows out in one call and expects both hidden, then
 * checks that the activation policy starts as regular and keeps the value set.
 */
#include "host/QtHostApplication.h"

#include <QWidget>
#include <gtest/gtest.h>

TEST(QtHostApplication, OrderingOutHidesEveryWindowAndThePolicyIsRecorded) {
    host::QtHostApplication application;
    QWidget first;
    QWidget second;
    first.show();
    second.show();

    application.orderOutAllWindows();
    EXPECT_FALSE(first.isVisible());
    EXPECT_FALSE(second.isVisible());

    EXPECT_EQ(application.activationPolicy(), host::ActivationPolicy::regular);
    application.setActivationPolicy(host::ActivationPolicy::accessory);
    EXPECT_EQ(application.activationPolicy(), host::ActivationPolicy::accessory);
}
