/*
 * Maps each registered type to an entry and turns a lookup into an instance. A ready instance is
 * returned, a lazy one is built on the spot, and an asynchronous one is picked up once its task
 * has finished. Built instances also go into the shared `_owned` list, whose order decides the
 * order of destruction. Await `allReady` before the first lookup of an asynchronous type.
 */
#include "foundation/di/ServiceLocator.h"

#include <cstdlib>
#include <cxxabi.h>

ServiceLocator::ServiceLocator()
    : _owned(std::make_shared<Owned>()) {}

ServiceLocator::~ServiceLocator() {
    clear();
}

void ServiceLocator::clear() {
    _pendingEntries.clear();
    _entries.clear();
    // The entries have already dropped their references, so each pop releases the newest instance
    // left. The loop is needed because a vector's own `clear` does not promise to go from back to
    // front.
    while (!_owned->empty())
        _owned->pop_back();
}

QCoro::Task<void> ServiceLocator::allReady() {
    // Works on a copy, since a registration made while this is suspended appends to the member
    // vector. Such a late entry is not waited for.
    const std::vector<Entry*> waiting = _pendingEntries;
    for (Entry* entry : waiting) {
        co_await entry->settling;
        // `settle` catches what the factory throws, so the await itself does not report it; the
        // stored error has to be checked.
        if (entry->pending->error)
            std::rethrow_exception(entry->pending->error);
    }
}

ServiceLocator::Entry& ServiceLocator::add(const std::type_info& type) {
    // A second registration leaves the first entry untouched and throws.
    auto [it, inserted] = _entries.try_emplace(type);
    if (!inserted)
        throw ServiceLocatorError("ServiceLocator: " + it->second.name + " is already registered");
    it->second.name = demangle(type.name());
    return it->second;
}

void* ServiceLocator::resolve(const std::type_info& type) {
    const auto it = _entries.find(type);
    if (it == _entries.end())
        throw ServiceLocatorError("ServiceLocator: " + demangle(type.name()) + " is not registered");
    Entry& entry = it->second;
    if (entry.instance)
        return entry.instance.get();
    if (entry.factory)
        return create(entry);

    // With neither an instance nor a factory, the entry was registered asynchronously, so
    // `pending` is set.
    const Pending& pending = *entry.pending;
    const std::string& name = entry.name;
    if (!pending.done)
        throw ServiceLocatorError("ServiceLocator: " + name +
                                  " is registered asynchronously and not ready yet; await allReady() first");
    if (pending.error) {
        std::string reason = "unknown error";
        try {
            std::rethrow_exception(pending.error);
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
        throw ServiceLocatorError("ServiceLocator: the asynchronous factory of " + name +
                                  " failed: " + reason);
    }
    // Kept in the entry so that later lookups return early. `settle` has already added it to
    // `_owned`.
    entry.instance = pending.instance;
    return entry.instance.get();
}

void* ServiceLocator::create(Entry& entry) {
    if (entry.creating)
        throw ServiceLocatorError("ServiceLocator: " + entry.name +
                                  " was looked up while its lazy factory runs (circular dependency)");
    // If the factory of A looks up B and that of B looks up A, the second call for A finds this
    // flag set and throws instead of recursing without end.
    entry.creating = true;
    std::shared_ptr<void> instance;
    try {
        instance = entry.factory();
    } catch (...) {
        entry.creating = false; // a later lookup may try again
        throw;
    }
    entry.creating = false;
    if (!instance)
        throw ServiceLocatorError("ServiceLocator: the lazy factory of " + entry.name + " gave no instance");
    entry.factory = nullptr;
    entry.instance = instance;
    // Appended only after the factory returns, so services it looked up and thereby created stand
    // earlier in the list and are destroyed later than this one.
    _owned->push_back(std::move(instance));
    return entry.instance.get();
}

std::string ServiceLocator::demangle(const char* mangled) {
    int status = 0;
    // Given no buffer, the function allocates the name with malloc, so the caller must free it. On
    // failure the mangled name is used.
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : mangled;
    std::free(readable);
    return name;
}

ServiceLocator& locator() {
    static ServiceLocator instance;
    return instance;
}
