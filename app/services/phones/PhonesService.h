#pragma once

#include "app/models/LogEntry.h"
#include "app/models/SeenPhone.h"
#include "contract/AllowedPeers.h"
#include "contract/Protocol.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <vector>

class LoggerService;
class PreferencesStore;

// Who controls this computer: the phones that spoke to its server, and whether only the allowed
// ones may shut it down, restart it or put it to sleep (off unless the person switches it on).
//
// It learns of the phones from the server's log lines (contract/PeerLogLine.h), so the embedded
// server and the daemon's log file feed it alike: address, app version, first and last seen and
// the last command. At most kMaxPhones are kept; a new phone takes the place of the one seen
// longest ago that is not allowed. This computer's own loopback addresses are not listed: they
// may always act. Everything is kept in the preferences ("phones_seen", "phones_only_allowed").
class PhonesService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPhones = 50;
    // A refusal older than this when it reaches us (a daemon log read again at start) is listed
    // but not announced.
    static constexpr std::chrono::seconds kFreshRefusal{30};

    PhonesService(LoggerService& logger, PreferencesStore& preferences, QObject* parent = nullptr);
    // Writes what is not stored yet.
    ~PhonesService() override;

    QCoro::Task<void> init();

    // A line of the server's log, with the time it was written.
    void observe(const LogEntry& entry);

    // Newest first (by last seen).
    std::vector<SeenPhone> phones() const;
    bool onlyAllowed() const { return _onlyAllowed; }
    void setOnlyAllowed(bool only);
    // Lets the phone at `address` act; listed if it was not. False when `address` is no address,
    // is this computer's, or every place is taken by an allowed phone.
    bool allow(const QString& address);
    // Takes the permission back; the phone stays listed.
    void remove(const QString& address);
    // Drops a phone that is not allowed from the list.
    void forget(const QString& address);

    // Whether the peer of address text `peer` may send power commands now.
    bool allows(const QString& peer) const;
    contract::AllowedPeers allowedPeers() const;
    // The allowed phones' addresses, sorted.
    std::vector<std::string> allowedAddresses() const;

    // Stored changes of the last-seen data wait this long, so a chatty phone writes the
    // preferences at most once a second.
    void setSaveDelay(std::chrono::milliseconds delay) { _saveTimer.setInterval(delay); }

Q_SIGNALS:
    // The list or the switch changed.
    void changed();
    // The switch or who is allowed changed.
    void allowedChanged();
    // A phone that is not allowed asked for `action` just now.
    void refused(const QString& address, contract::PowerAction action);

private:
    // The phone at `address` in any form; end() when none is listed.
    std::vector<SeenPhone>::iterator find(const QString& address);
    // The phone's entry, made (evicting another) if need be; end() when there is no room.
    std::vector<SeenPhone>::iterator entryFor(const QString& address, SeenPhone::Clock::time_point seen);
    void load();
    void save();
    void saveLater();

    LoggerService& _logger;
    PreferencesStore& _preferences;
    std::vector<SeenPhone> _phones;
    bool _onlyAllowed = false;
    QTimer _saveTimer;
};
