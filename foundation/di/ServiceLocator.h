#pragma once

#include "foundation/di/ServiceLocatorError.h"

#include <QCoroTask>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

// Holds one shared instance per type for the life of the process. An instance is registered
// eagerly (built by the caller), lazily (built by its factory at the first lookup) or
// asynchronously (its factory starts at registration; `allReady` waits for it). Instances are
// destroyed in the reverse order of their creation, so a service outlives its users.
// Used on one thread only.
class ServiceLocator {
public:
    ServiceLocator();
    ~ServiceLocator();
    ServiceLocator(const ServiceLocator&) = delete;
    ServiceLocator& operator=(const ServiceLocator&) = delete;

    template <typename T> T& registerSingleton(std::shared_ptr<T> instance) {
        if (!instance)
            throw ServiceLocatorError("ServiceLocator: no instance given for " + typeName<T>());
        Entry& entry = add(typeid(T));
        entry.instance = instance;
        _owned->push_back(std::move(instance));
        return *static_cast<T*>(entry.instance.get());
    }

    template <typename T> void registerLazySingleton(std::function<std::shared_ptr<T>()> factory) {
        add(typeid(T)).factory = [factory = std::move(factory)]() -> std::shared_ptr<void> {
            return factory();
        };
    }

    // The factory runs now; the instance becomes available once its task has finished.
    template <typename T>
    void registerSingletonAsync(std::function<QCoro::Task<std::shared_ptr<T>>()> factory) {
        Entry& entry = add(typeid(T));
        entry.pending = std::make_shared<Pending>();
        _pendingEntries.push_back(&entry);
        entry.settling = settle<T>(entry.pending, _owned, std::move(factory), entry.name);
    }

    // The single instance of T. Throws ServiceLocatorError when T is not registered, or is
    // registered asynchronously and not ready (or its factory failed).
    template <typename T> T& get() { return *static_cast<T*>(resolve(typeid(T))); }

    template <typename T> bool isRegistered() const { return _entries.contains(typeid(T)); }

    // Destroys every instance, the last created first, and forgets every registration. The
    // process calls it before the application object goes, since some instances hold widgets
    // or a tray icon.
    void clear();

    // Finishes when every asynchronous registration made so far has finished; rethrows the
    // first failure, in the order of registration.
    QCoro::Task<void> allReady();

    template <typename T> static std::string typeName() { return demangle(typeid(T).name()); }

private:
    struct Pending {
        std::shared_ptr<void> instance;
        std::exception_ptr error;
        bool done = false;
    };
    using Owned = std::vector<std::shared_ptr<void>>;

    struct Entry {
        std::string name;
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> factory; // lazy, until the first lookup
        bool creating = false;
        std::shared_ptr<Pending> pending; // asynchronous
        QCoro::Task<void> settling;
    };

    Entry& add(const std::type_info& type);
    void* resolve(const std::type_info& type);
    void* create(Entry& entry);
    static std::string demangle(const char* mangled);

    // The coroutine keeps `pending` and `owned` alive by itself, so a factory that finishes after
    // the locator is gone does no harm.
    template <typename T>
    static QCoro::Task<void> settle(std::shared_ptr<Pending> pending, std::shared_ptr<Owned> owned,
                                    std::function<QCoro::Task<std::shared_ptr<T>>()> factory,
                                    std::string name) {
        try {
            std::shared_ptr<T> instance = co_await factory();
            if (!instance)
                throw ServiceLocatorError("ServiceLocator: the factory of " + name + " gave no instance");
            pending->instance = instance;
            owned->push_back(std::move(instance));
        } catch (...) {
            pending->error = std::current_exception();
        }
        pending->done = true;
    }

    std::unordered_map<std::type_index, Entry> _entries; // references to entries stay valid
    std::vector<Entry*> _pendingEntries;
    std::shared_ptr<Owned> _owned; // every instance, in the order of creation
};

// The process-wide registry.
ServiceLocator& locator();
