#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace halvane::test {

// One row of what a peer gets when only allowed peers may act, the same for both servers: the
// switch (at the daemon: "allowed_peers" in its configuration), the allowed addresses, the peer
// and what it sends; then its reply, the server's log line and the power program started. Peers
// are loopback addresses, so the rows run over real sockets too: 127.0.0.1 always may act, and
// 127.0.0.2 and 127.0.0.3 stand for two phones.
struct AllowedPeerCase {
    std::string name;
    bool onlyAllowed;
    std::vector<std::string> allowed;
    std::string peer;
    // Sent after "ZELK:2.2.0:subscribe" when `subscribed`, else as a connection's first message.
    std::string message;
    bool subscribed;
    std::string reply;
    std::string logLine; // none: "" (after the connect line of a subscribed peer)
    std::vector<std::string> recorded;
};

inline std::ostream& operator<<(std::ostream& out, const AllowedPeerCase& c) {
    return out << c.name;
}

inline const std::vector<AllowedPeerCase>& allowedPeerCases() {
    static const std::vector<AllowedPeerCase> cases{
        {"SwitchOffEveryoneActs",
         false,
         {},
         "127.0.0.2",
         "ZELK:2.2.0:shutdown",
         true,
         "ZELK:ok\n",
         "[POWER] SHUTDOWN requested by 127.0.0.2",
         {"shutdown"}},
        {"SwitchOffTheListDoesNotCount",
         false,
         {"127.0.0.3"},
         "127.0.0.2",
         "ZELK:2.2.0:sleep",
         true,
         "ZELK:ok\n",
         "[SLEEP] SLEEP requested by 127.0.0.2",
         {"sleep"}},
        {"AllowedPeerActs",
         true,
         {"127.0.0.2"},
         "127.0.0.2",
         "ZELK:2.2.0:shutdown",
         true,
         "ZELK:ok\n",
         "[POWER] SHUTDOWN requested by 127.0.0.2",
         {"shutdown"}},
        {"AllowedInAnotherForm",
         true,
         {"::ffff:127.0.0.2"},
         "127.0.0.2",
         "ZELK:2.2.0:restart",
         true,
         "ZELK:ok\n",
         "[RESTART] RESTART requested by 127.0.0.2",
         {"restart"}},
        {"OtherPeerRefused",
         true,
         {"127.0.0.3"},
         "127.0.0.2",
         "ZELK:2.2.0:shutdown",
         true,
         "ZELK:error:unauthorized\n",
         "[!] SHUTDOWN refused for 127.0.0.2 (not allowed)",
         {}},
        {"EmptyListRefusesRestart",
         true,
         {},
         "127.0.0.2",
         "ZELK:2.2.0:restart",
         true,
         "ZELK:error:unauthorized\n",
         "[!] RESTART refused for 127.0.0.2 (not allowed)",
         {}},
        {"EmptyListRefusesSleep",
         true,
         {},
         "127.0.0.2",
         "ZELK:2.2.0:sleep",
         true,
         "ZELK:error:unauthorized\n",
         "[!] SLEEP refused for 127.0.0.2 (not allowed)",
         {}},
        {"LoopbackAlwaysActs",
         true,
         {},
         "127.0.0.1",
         "ZELK:2.2.0:sleep",
         true,
         "ZELK:ok\n",
         "[SLEEP] SLEEP requested by 127.0.0.1",
         {"sleep"}},
        {"LegacyRefused",
         true,
         {"127.0.0.3"},
         "127.0.0.2",
         "Shutdown",
         false,
         "error:unauthorized",
         "[!] SHUTDOWN refused for 127.0.0.2 (not allowed)",
         {}},
        {"LegacyAllowed",
         true,
         {"127.0.0.2"},
         "127.0.0.2",
         "Restart",
         false,
         "ok",
         "[RESTART] RESTART requested by 127.0.0.2 (legacy)",
         {"restart"}},
        {"LegacyFromLoopback",
         true,
         {},
         "127.0.0.1",
         "Sleep",
         false,
         "ok",
         "[SLEEP] SLEEP requested by 127.0.0.1 (legacy)",
         {"sleep"}},
        {"StatusStaysOpen",
         true,
         {},
         "127.0.0.2",
         "ZELK:2.2.0:status",
         false,
         "ZELK:online\n",
         "[STATUS] Check from 127.0.0.2",
         {}},
        {"SubscribeStaysOpen",
         true,
         {},
         "127.0.0.2",
         "ZELK:2.2.0:subscribe",
         false,
         "ZELK:ok\n",
         "[+] Device connected: 127.0.0.2 (app v2.2.0)",
         {}},
        {"LegacyStatusStaysOpen", true, {}, "127.0.0.2", "checkServerStatus", false, "online", "", {}},
        {"UnknownCommandAsBefore",
         true,
         {},
         "127.0.0.2",
         "ZELK:2.2.0:dance",
         true,
         "ZELK:error:unknown_command\n",
         "[?] Unknown command \"dance\" from 127.0.0.2",
         {}},
    };
    return cases;
}

} // namespace halvane::test
