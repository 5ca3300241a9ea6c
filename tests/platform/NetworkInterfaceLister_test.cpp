/*
 * Checks the list of this machine's network interfaces twice: for rules that hold whatever the
 * machine, then against what Qt finds.
 */
#include "platform/NetworkInterfaceLister.h"

#include <QNetworkInterface>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Pairs each address with its interface's name and drops the order. An interface without addresses
// adds nothing, so lists that differ only in such entries or in order compare equal.
QSet<QString> addressesOf(const QList<NetworkInterfaceEntry>& entries) {
    QSet<QString> out;
    for (const auto& entry : entries)
        for (const auto& address : entry.addresses)
            out << entry.name + ' ' + address.toString();
    return out;
}

TEST(SystemNetworkInterfaceLister, ListsThisMachineWithoutLoopbackOrLinkLocal) {
    const Result<QList<NetworkInterfaceEntry>> entries = SystemNetworkInterfaceLister().interfaces();
    ASSERT_TRUE(entries.ok()) << entries.reason().toStdString();
    QSet<QString> names;
    for (const auto& entry : *entries) {
        EXPECT_FALSE(entry.name.isEmpty());
        // One entry gathers an interface's addresses, so a name may not come back.
        EXPECT_FALSE(names.contains(entry.name)) << "listed twice: " << entry.name.toStdString();
        names << entry.name;
        EXPECT_FALSE(entry.addresses.isEmpty()) << entry.name.toStdString();
        for (const auto& address : entry.addresses) {
            EXPECT_FALSE(address.isLoopback()) << address.toString().toStdString();
            EXPECT_FALSE(address.isLinkLocal()) << address.toString().toStdString();
            EXPECT_TRUE(address.protocol() == QAbstractSocket::IPv4Protocol ||
                        address.protocol() == QAbstractSocket::IPv6Protocol);
        }
    }
}

// Qt reads the same kernel tables another way; the addresses must agree.
TEST(SystemNetworkInterfaceLister, AgreesWithQtsOwnEnumeration) {
    QList<NetworkInterfaceEntry> fromQt;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        NetworkInterfaceEntry entry{iface.name(), {}};
        for (const QNetworkAddressEntry& e : iface.addressEntries()) {
            QHostAddress address = e.ip();
            // toString() would append a scope, as in "%eth0", and equal addresses would then
            // differ as text.
            address.setScopeId({});
            if (!address.isLoopback() && !address.isLinkLocal())
                entry.addresses << address;
        }
        // Added even when the filter left no address; addressesOf passes over it.
        fromQt << entry;
    }
    // Read separately from Qt's list, so an address that comes or goes in between makes the sets
    // differ.
    const Result<QList<NetworkInterfaceEntry>> entries = SystemNetworkInterfaceLister().interfaces();
    ASSERT_TRUE(entries.ok()) << entries.reason().toStdString();
    EXPECT_EQ(addressesOf(*entries), addressesOf(fromQt));
}

} // namespace
