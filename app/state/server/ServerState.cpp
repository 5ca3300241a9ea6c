/*
 * Builds the next state by copying the current one and overwriting only the fields given, leaving
 * the original untouched.
 */
#include "app/state/server/ServerState.h"

ServerState ServerState::copyWith(Changes changes) const {
    ServerState next = *this;
    if (changes.status)
        next._status = *changes.status;
    if (changes.logs)
        next._logs = std::move(*changes.logs);
    if (changes.ipAddress)
        next._ipAddress = std::move(changes.ipAddress);
    if (changes.macAddress)
        next._macAddress = std::move(changes.macAddress);
    // The clear flags are applied after the values, so a call giving both an address and its clear
    // flag ends with no address.
    if (changes.clearIpAddress)
        next._ipAddress.reset();
    if (changes.clearMacAddress)
        next._macAddress.reset();
    if (changes.vpnInfo)
        next._vpnInfo = std::move(*changes.vpnInfo);
    if (changes.port)
        next._port = *changes.port;
    if (changes.portInUse)
        next._portInUse = *changes.portInUse;
    if (changes.localName)
        next._localName = std::move(changes.localName);
    if (changes.clearLocalName)
        next._localName.reset();
    return next;
}
