/*
 * Checks the service registry: instances registered ready-made, built at the first lookup, or
 * built by a coroutine, all found by type. Small types stand in for services: Clock carries a
 * number to recognise an instance by, Greeter and EnglishGreeter form an interface and its
 * implementation, and the Tracked family logs its destruction. The asynchronous tests register a
 * factory, await allReady and only then look the instance up, since an earlier get throws. The
 * parameterised suites cover misuse, with the message each case must give, and teardown in reverse
 * order of creation, by clear or by the destructor.
 */
#include "foundation/di/ServiceLocator.h"
#include "tests/support/Async.h"

#include <QCoroTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using halvane::test::await;
using namespace std::chrono_literals;

namespace {

struct Clock {
    int ticks = 0;
};

struct Greeter {
    virtual ~Greeter() = default;
    virtual std::string greet() const = 0;
};

struct EnglishGreeter : Greeter {
    std::string greet() const override { return "hello"; }
};

// Records its destruction, so tests can check the order.
struct Tracked {
    Tracked(std::vector<std::string>& log, std::string name)
        : log(log)
        , name(std::move(name)) {}
    ~Tracked() { log.push_back(name); }
    // A reference to the test's own vector, which must therefore outlive every instance, including
    // those the registry still holds when it is destroyed.
    std::vector<std::string>& log;
    std::string name;
};
// Separate types with nothing added, because the registry tells services apart by type and one
// Tracked could be registered only once.
struct First : Tracked {
    using Tracked::Tracked;
};
struct Second : Tracked {
    using Tracked::Tracked;
};
struct Third : Tracked {
    using Tracked::Tracked;
};

TEST(ServiceLocator, EagerInstanceIsTheOneRegistered) {
    ServiceLocator locator;
    auto clock = std::make_shared<Clock>();
    EXPECT_FALSE(locator.isRegistered<Clock>());
    Clock& registered = locator.registerSingleton(clock);
    EXPECT_TRUE(locator.isRegistered<Clock>());
    // Comparing addresses shows that the registry hands out the very object it was given, not a
    // copy.
    EXPECT_EQ(&registered, clock.get());
    EXPECT_EQ(&locator.get<Clock>(), clock.get());
}

TEST(ServiceLocator, ImplementationIsFoundUnderItsInterface) {
    ServiceLocator locator;
    locator.registerSingleton<Greeter>(std::make_shared<EnglishGreeter>());
    EXPECT_EQ(locator.get<Greeter>().greet(), "hello");
    // Only the type named at registration is a key; the concrete class isn't found through its
    // interface.
    EXPECT_FALSE(locator.isRegistered<EnglishGreeter>());
}

TEST(ServiceLocator, LazyFactoryRunsOnceAtTheFirstLookup) {
    ServiceLocator locator;
    int built = 0;
    locator.registerLazySingleton<Clock>([&] {
        ++built;
        return std::make_shared<Clock>();
    });
    EXPECT_EQ(built, 0);
    Clock& first = locator.get<Clock>();
    // Marks this instance, so a second one built by a later lookup would show up with ticks back
    // at 0.
    first.ticks = 7;
    EXPECT_EQ(&locator.get<Clock>(), &first);
    EXPECT_EQ(locator.get<Clock>().ticks, 7);
    EXPECT_EQ(built, 1);
}

TEST(ServiceLocator, LazyFactoryMayLookUpItsCollaborators) {
    ServiceLocator locator;
    locator.registerLazySingleton<Clock>([] { return std::make_shared<Clock>(); });
    // This factory calls get while the registry is itself inside get<Greeter>, so lookups must be
    // able to nest.
    locator.registerLazySingleton<Greeter>([&] {
        locator.get<Clock>().ticks = 1;
        return std::make_shared<EnglishGreeter>();
    });
    locator.get<Greeter>();
    EXPECT_EQ(locator.get<Clock>().ticks, 1);
}

// The first lookup passes the factory's exception on and must leave the entry as it was: a
// leftover mark of being under construction would make the second lookup look circular.
TEST(ServiceLocator, FailedLazyFactoryIsTriedAgainAtTheNextLookup) {
    ServiceLocator locator;
    int attempts = 0;
    locator.registerLazySingleton<Clock>([&] {
        if (++attempts == 1)
            throw std::runtime_error("not yet");
        return std::make_shared<Clock>();
    });
    EXPECT_THROW(locator.get<Clock>(), std::runtime_error);
    EXPECT_NO_THROW(locator.get<Clock>());
    EXPECT_EQ(attempts, 2);
}

TEST(ServiceLocator, AsyncFactoryStartsAtRegistrationAndIsReadyAfterAllReady) {
    ServiceLocator locator;
    int started = 0;
    locator.registerSingletonAsync<Clock>([&]() -> QCoro::Task<std::shared_ptr<Clock>> {
        ++started;
        co_await QCoro::sleepFor(1ms);
        auto clock = std::make_shared<Clock>();
        clock->ticks = 3;
        co_return clock;
    });
    // A QCoro task runs at once up to its first suspension, so the counter is already 1 although
    // nothing has been awaited.
    EXPECT_EQ(started, 1);
    // A try block instead of EXPECT_THROW, because the message is checked too; it has to tell "not
    // ready yet" from "not registered".
    try {
        locator.get<Clock>();
        FAIL() << "get() before the factory finished should have thrown";
    } catch (const ServiceLocatorError& e) {
        EXPECT_NE(std::string(e.what()).find("Clock is registered asynchronously and not ready"),
                  std::string::npos)
            << e.what();
    }
    await(locator.allReady());
    EXPECT_EQ(locator.get<Clock>().ticks, 3);
    EXPECT_EQ(&locator.get<Clock>(), &locator.get<Clock>());
    // Still 1: neither allReady nor the lookups ran the factory again.
    EXPECT_EQ(started, 1);
}

TEST(ServiceLocator, AllReadyRethrowsTheFailureOfAnAsyncFactory) {
    ServiceLocator locator;
    locator.registerSingletonAsync<Clock>([]() -> QCoro::Task<std::shared_ptr<Clock>> {
        co_await QCoro::sleepFor(1ms);
        throw std::runtime_error("host query failed");
    });
    try {
        await(locator.allReady());
        FAIL() << "allReady() should have thrown";
    } catch (const std::runtime_error& e) {
        // The factory's own exception comes out of allReady, not one wrapped in a
        // ServiceLocatorError.
        EXPECT_STREQ(e.what(), "host query failed");
    }
    // The failure is remembered: a later lookup throws the registry's own error, which names the
    // type and repeats the original reason.
    try {
        locator.get<Clock>();
        FAIL() << "get() should have thrown";
    } catch (const ServiceLocatorError& e) {
        EXPECT_NE(std::string(e.what()).find("Clock"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("host query failed"), std::string::npos) << e.what();
    }
}

TEST(ServiceLocator, AllReadyWithNothingPendingFinishesAtOnce) {
    ServiceLocator locator;
    locator.registerSingleton(std::make_shared<Clock>());
    // Passes by returning: with no asynchronous factory registered there is nothing to wait for.
    await(locator.allReady());
}

// One wrong use of the registry; act has to throw a ServiceLocatorError by itself, and every case
// involves Clock because the test looks for that name in the message.
struct MisuseCase {
    const char* name;
    std::function<void(ServiceLocator&)> act;
    const char* expected; // part of the message, besides the type's name
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it the
// parameter would appear as raw bytes.
void PrintTo(const MisuseCase& c, std::ostream* out) {
    *out << c.name;
}

class ServiceLocatorMisuse : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(ServiceLocatorMisuse, ThrowsNamingTheType) {
    ServiceLocator locator;
    try {
        GetParam().act(locator);
        FAIL() << "no ServiceLocatorError";
    } catch (const ServiceLocatorError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("Clock"), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().expected), std::string::npos) << message;
    }
}

// The trailing lambda turns each name into part of the test's name, so names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Errors, ServiceLocatorMisuse,
    ::testing::Values(
        MisuseCase{"Unregistered", [](ServiceLocator& l) { l.get<Clock>(); }, "is not registered"},
        MisuseCase{"RegisteredTwice",
                   [](ServiceLocator& l) {
                       l.registerSingleton(std::make_shared<Clock>());
                       // The second registration is of another kind on purpose: eager and lazy
                       // entries share one key per type.
                       l.registerLazySingleton<Clock>([] { return std::make_shared<Clock>(); });
                   },
                   "already registered"},
        MisuseCase{"CircularLazyFactories",
                   [](ServiceLocator& l) {
                       // Registering runs neither factory. The lookup at the end starts this one,
                       // which asks for Greeter, whose factory asks for Clock again while Clock is
                       // still being built, and that inner lookup throws.
                       l.registerLazySingleton<Clock>([&l] {
                           l.get<Greeter>();
                           return std::make_shared<Clock>();
                       });
                       l.registerLazySingleton<Greeter>([&l]() -> std::shared_ptr<Greeter> {
                           l.get<Clock>();
                           return std::make_shared<EnglishGreeter>();
                       });
                       l.get<Clock>();
                   },
                   "circular"},
        MisuseCase{"EmptyInstance", [](ServiceLocator& l) { l.registerSingleton(std::shared_ptr<Clock>()); },
                   "no instance"},
        MisuseCase{"LazyFactoryGivesNothing",
                   [](ServiceLocator& l) {
                       l.registerLazySingleton<Clock>([] { return std::shared_ptr<Clock>(); });
                       // A lazy factory's empty result can only come to light here, at the lookup,
                       // unlike the empty instance above, which is refused at registration.
                       l.get<Clock>();
                   },
                   "gave no instance"}),
    [](const auto& info) { return std::string(info.param.name); });

// The registry goes at the end of the process, or earlier when the process clears it.
class ServiceLocatorTeardown : public testing::TestWithParam<bool> {};

TEST_P(ServiceLocatorTeardown, DestroysInstancesInTheReverseOrderOfCreation) {
    const bool cleared = GetParam();
    // Declared outside the block so that it is still there when the registry's destructor makes
    // the instances write to it.
    std::vector<std::string> destroyed;
    {
        ServiceLocator locator;
        // Registered first, created last: it goes first.
        locator.registerLazySingleton<Third>([&] { return std::make_shared<Third>(destroyed, "third"); });
        locator.registerSingleton(std::make_shared<First>(destroyed, "first"));
        // The coroutine uses its capture after the suspension, so the registry has to keep the
        // factory object alive until the task has finished.
        locator.registerSingletonAsync<Second>([&]() -> QCoro::Task<std::shared_ptr<Second>> {
            co_await QCoro::sleepFor(1ms);
            co_return std::make_shared<Second>(destroyed, "second");
        });
        // Must come before the lookup of Third: the creation order is then first at registration,
        // second during this wait, third at the lookup.
        await(locator.allReady());
        locator.get<Third>();
        if (cleared) {
            locator.clear();
            EXPECT_EQ(destroyed, (std::vector<std::string>{"third", "second", "first"}));
            EXPECT_FALSE(locator.isRegistered<First>());
            // clear removes the registrations along with the instances, so the lazy factory isn't
            // run again.
            EXPECT_THROW(locator.get<Third>(), ServiceLocatorError);
            // A cleared registry takes registrations again.
            locator.registerSingleton(std::make_shared<First>(destroyed, "again"));
        }
    }
    // After clear only "again" is left for the destructor, so it comes last; the three earlier
    // names appear once, which shows that nothing is destroyed twice.
    EXPECT_EQ(destroyed, cleared ? (std::vector<std::string>{"third", "second", "first", "again"})
                                 : (std::vector<std::string>{"third", "second", "first"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, ServiceLocatorTeardown, testing::Bool(),
                         [](const auto& info) { return info.param ? "Cleared" : "Destroyed"; });

} // namespace
