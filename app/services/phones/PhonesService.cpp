/*
 * Keeps one list of phones, _phones, and the switch _onlyAllowed, fed from two sides. Log lines
 * enter through observe(), which updates an entry and lets the timer write it later; the user's
 * decisions enter through setOnlyAllowed(), allow(), remove() and forget(), which write at once.
 * Both sides change the state first, then arrange the save, then emit signals, so a slot reads the
 * new state. The permission queries compute their answer from the list on each call, so a change
 * counts from the next query on.
 */
#include "app/services/phones/PhonesService.h"

#include "app/core/ContractText.h"
#include "contract/PeerLogLine.h"
#include "foundation/services/LoggerService.h"
#include "platform/PreferencesStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

const QString tag = QStringLiteral("PhonesService");
const QString seenKey = QStringLiteral("phones_seen");
const QString onlyAllowedKey = QStringLiteral("phones_only_allowed");

using Clock = SeenPhone::Clock;

// Drops anything finer than a millisecond, so a reloaded lastSeen is slightly early rather than
// late. The log line that set it, read again, still passes the "seen >= lastSeen" test in
// observe() and is applied once more.
qint64 toMilliseconds(Clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

Clock::time_point fromMilliseconds(qint64 milliseconds) {
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(milliseconds)));
}

std::optional<QString> normalised(const QString& text) {
    const std::optional<std::string> address = contract::normalisedAddress(text.toStdString());
    if (!address)
        return std::nullopt;
    return QString::fromStdString(*address);
}

// The keys must stay the same as those in fromJson(), which reads missing ones as defaults without
// complaint.
QJsonObject toJson(const SeenPhone& phone) {
    return QJsonObject{{QStringLiteral("address"), phone.address},
                       {QStringLiteral("version"), phone.appVersion},
                       {QStringLiteral("first"), toMilliseconds(phone.firstSeen)},
                       {QStringLiteral("last"), toMilliseconds(phone.lastSeen)},
                       {QStringLiteral("command"), phone.lastCommand},
                       {QStringLiteral("known"), phone.lastCommandKnown},
                       {QStringLiteral("refused"), phone.lastRefused},
                       {QStringLiteral("allowed"), phone.allowed}};
}

std::optional<SeenPhone> fromJson(const QJsonObject& object) {
    // Stored text is not taken as it is: the address is brought to normal form again, and an entry
    // without a proper address, or with a loopback one, is dropped.
    const std::optional<QString> address = normalised(object.value(QStringLiteral("address")).toString());
    if (!address || contract::isLoopbackAddress(address->toStdString()))
        return std::nullopt;
    SeenPhone phone;
    phone.address = *address;
    phone.appVersion = object.value(QStringLiteral("version")).toString();
    phone.firstSeen = fromMilliseconds(object.value(QStringLiteral("first")).toInteger());
    phone.lastSeen = fromMilliseconds(object.value(QStringLiteral("last")).toInteger());
    phone.lastCommand = object.value(QStringLiteral("command")).toString();
    // Defaults for entries that lack a key: the command counts as known, and neither a refusal nor
    // a permission is assumed.
    phone.lastCommandKnown = object.value(QStringLiteral("known")).toBool(true);
    phone.lastRefused = object.value(QStringLiteral("refused")).toBool(false);
    phone.allowed = object.value(QStringLiteral("allowed")).toBool(false);
    return phone;
}

} // namespace

// The saved state is in place once this returns; init() only reports it.
PhonesService::PhonesService(LoggerService& logger, PreferencesStore& preferences, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _preferences(preferences) {
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(std::chrono::seconds(1));
    connect(&_saveTimer, &QTimer::timeout, this, &PhonesService::save);
    load();
}

PhonesService::~PhonesService() {
    // A running timer means observed data is still unwritten; the other changes were saved when
    // made. The logger and the preferences must therefore outlive this object.
    if (_saveTimer.isActive())
        save();
}

QCoro::Task<void> PhonesService::init() {
    _logger.log(QStringLiteral("✅ PhonesService initialized (%1 phones, only allowed: %2)")
                    .arg(_phones.size())
                    .arg(_onlyAllowed ? QStringLiteral("on") : QStringLiteral("off")),
                tag, LogLevel::success);
    co_return;
}

void PhonesService::observe(const LogEntry& entry) {
    const std::optional<contract::PeerLogLine> line =
        contract::PeerLogLine::parse(entry.message().toStdString());
    if (!line || contract::isLoopbackAddress(line->ip))
        return;
    const QString address = QString::fromStdString(line->ip);
    const Clock::time_point seen = entry.timestamp();
    const auto phone = entryFor(address, seen);
    // A new entry has lastSeen equal to seen, so it passes the test below and gets its command
    // filled in. end() means that allowed phones hold every place; the line is then not listed.
    if (phone != _phones.end()) {
        phone->firstSeen = std::min(phone->firstSeen, seen);
        // A line read again (the daemon's log at start) is older than what we know.
        if (seen >= phone->lastSeen) {
            phone->lastSeen = seen;
            phone->lastCommandKnown = true;
            // Set before the switch, so only the cases that differ need to change them.
            phone->lastRefused = false;
            switch (line->kind) {
            case contract::PeerLogLine::Kind::statusCheck:
                phone->lastCommand = contractText(contract::kStatusCommand);
                break;
            case contract::PeerLogLine::Kind::connected:
                phone->lastCommand = contractText(contract::kSubscribeCommand);
                // Only this kind of line updates the version; after the others the last known one
                // stays.
                phone->appVersion = QString::fromStdString(line->version);
                break;
            case contract::PeerLogLine::Kind::powerRequest:
                phone->lastCommand = contractText(line->power->command);
                break;
            case contract::PeerLogLine::Kind::refused:
                phone->lastCommand = contractText(line->power->command);
                phone->lastRefused = true;
                break;
            case contract::PeerLogLine::Kind::unknownCommand:
                phone->lastCommand = QString::fromStdString(line->command);
                phone->lastCommandKnown = false;
                break;
            }
        }
        saveLater();
        Q_EMIT changed();
    }
    // Stands outside the block above, so a refused phone is announced even when there was no room
    // to list it. It uses the address and the line, not the iterator, which a slot on changed()
    // may have invalidated by calling forget().
    if (line->kind == contract::PeerLogLine::Kind::refused && Clock::now() - seen <= kFreshRefusal)
        Q_EMIT refused(address, line->power->action);
}

std::vector<SeenPhone> PhonesService::phones() const {
    std::vector<SeenPhone> sorted = _phones;
    // Sorts a copy, since the stored order has its own use in load(). Phones with equal times keep
    // that order.
    std::ranges::stable_sort(sorted, std::ranges::greater{}, &SeenPhone::lastSeen);
    return sorted;
}

void PhonesService::setOnlyAllowed(bool only) {
    if (only == _onlyAllowed)
        return;
    _onlyAllowed = only;
    _logger.log(only ? QStringLiteral("🔒 Only allowed phones can control this computer")
                     : QStringLiteral("🔓 Every phone can control this computer"),
                tag, LogLevel::info);
    save();
    Q_EMIT changed();
    Q_EMIT allowedChanged();
}

bool PhonesService::allow(const QString& address) {
    const std::optional<QString> normal = normalised(address);
    if (!normal || contract::isLoopbackAddress(normal->toStdString()))
        return false;
    auto phone = find(*normal);
    if (phone == _phones.end()) {
        // Asked through a refusal we did not list: listed now, seen then.
        phone = entryFor(*normal, Clock::now());
        if (phone == _phones.end()) {
            _logger.log(QStringLiteral("⚠️ No room to allow %1: %2 phones are allowed")
                            .arg(*normal)
                            .arg(kMaxPhones),
                        tag, LogLevel::warning);
            return false;
        }
    }
    if (phone->allowed)
        return true;
    phone->allowed = true;
    _logger.log(QStringLiteral("✅ Allowed phone %1").arg(*normal), tag, LogLevel::info);
    save();
    Q_EMIT changed();
    Q_EMIT allowedChanged();
    return true;
}

void PhonesService::remove(const QString& address) {
    const auto phone = find(address);
    if (phone == _phones.end() || !phone->allowed)
        return;
    // From here on the entry can be evicted by entryFor() or dropped by forget().
    phone->allowed = false;
    _logger.log(QStringLiteral("Removed phone %1 from the allowed phones").arg(phone->address), tag,
                LogLevel::info);
    save();
    Q_EMIT changed();
    Q_EMIT allowedChanged();
}

void PhonesService::forget(const QString& address) {
    const auto phone = find(address);
    // An allowed phone is removed first, so no permission hides behind a forgotten entry.
    if (phone == _phones.end() || phone->allowed)
        return;
    // The phone is listed again, as a new one, with its next log line.
    _phones.erase(phone);
    save();
    Q_EMIT changed();
}

bool PhonesService::allows(const QString& peer) const {
    return !_onlyAllowed || allowedPeers().allows(peer.toStdString());
}

// Switch off and nobody allowed stay distinct: the first gives a default AllowedPeers, the second
// only() with an empty list.
contract::AllowedPeers PhonesService::allowedPeers() const {
    if (!_onlyAllowed)
        return {};
    return contract::AllowedPeers::only(allowedAddresses());
}

std::vector<std::string> PhonesService::allowedAddresses() const {
    std::vector<std::string> addresses;
    for (const SeenPhone& phone : _phones)
        if (phone.allowed)
            addresses.push_back(phone.address.toStdString());
    // Makes the result depend on who is allowed, not on the order of _phones, which load() may
    // change.
    std::ranges::sort(addresses);
    return addresses;
}

std::vector<SeenPhone>::iterator PhonesService::find(const QString& address) {
    return std::ranges::find(_phones, normalised(address).value_or(QString()), &SeenPhone::address);
}

// Compares the text as given, whereas find() normalises it first. It neither saves nor signals;
// that is left to the caller. Making an entry invalidates earlier iterators into _phones.
std::vector<SeenPhone>::iterator PhonesService::entryFor(const QString& address, Clock::time_point seen) {
    if (const auto known = std::ranges::find(_phones, address, &SeenPhone::address); known != _phones.end())
        return known;
    if (_phones.size() >= static_cast<std::size_t>(kMaxPhones)) {
        // The phone seen longest ago that is not allowed makes room.
        auto oldest = _phones.end();
        // With 50 phones of which 3 are allowed, the one seen longest ago among the other 47 goes.
        // On equal times the first in the list goes.
        for (auto it = _phones.begin(); it != _phones.end(); ++it)
            if (!it->allowed && (oldest == _phones.end() || it->lastSeen < oldest->lastSeen))
                oldest = it;
        if (oldest == _phones.end())
            return _phones.end();
        _phones.erase(oldest);
    }
    SeenPhone phone;
    phone.address = address;
    phone.firstSeen = seen;
    phone.lastSeen = seen;
    _phones.push_back(std::move(phone));
    return std::prev(_phones.end());
}

void PhonesService::load() {
    _onlyAllowed = _preferences.getBool(onlyAllowedKey).value_or(false);
    // A missing or unreadable value yields an empty array, so the list starts empty.
    const QJsonArray stored =
        QJsonDocument::fromJson(_preferences.getString(seenKey).value_or(QString()).toUtf8()).array();
    for (const QJsonValue& value : stored) {
        const std::optional<SeenPhone> phone = fromJson(value.toObject());
        // Of two entries with the same address the first wins.
        if (!phone || find(phone->address) != _phones.end())
            continue;
        _phones.push_back(*phone);
    }
    // Kept in the order of the last save; the allowed ones first when there are too many.
    std::ranges::stable_partition(_phones, &SeenPhone::allowed);
    if (_phones.size() > static_cast<std::size_t>(kMaxPhones))
        _phones.resize(kMaxPhones);
}

void PhonesService::save() {
    // This write covers whatever the timer was waiting to store, so a second one is not needed.
    _saveTimer.stop();
    QJsonArray stored;
    for (const SeenPhone& phone : _phones)
        stored.append(toJson(phone));
    // A failed write keeps what is in force until we quit; the window tells the user of it.
    Result<void> saved = _preferences.setString(
        seenKey, QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    // The switch is written only after the list was stored, and the reason logged is that of the
    // first failure.
    if (saved)
        saved = _preferences.setBool(onlyAllowedKey, _onlyAllowed);
    if (!saved)
        _logger.log(QStringLiteral("⚠️ Failed to save the phones: %1").arg(saved.reason()), tag,
                    LogLevel::warning);
}

void PhonesService::saveLater() {
    // A running timer is not restarted, or a phone that sends lines faster than the delay would
    // put off the write for good. With one second, lines at 0, 0.4 and 0.8 s share the write at 1
    // s.
    if (!_saveTimer.isActive())
        _saveTimer.start();
}
