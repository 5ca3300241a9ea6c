#pragma once

#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace halvane::test {

// Whether a server could listen on `port` on every address just now.
inline bool canListenOn(int port) {
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool free = false;
    if (fd >= 0) {
        int no = 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    } else if ((fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) >= 0) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(port));
        free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    if (fd >= 0)
        ::close(fd);
    return free;
}

// A port for a server under test, nobody's now. Picked outside the kernel's ephemeral range: a port
// from that range can go to any outgoing connection on the machine between the pick and the
// server's bind (parallel tests make thousands), and the server then finds it in use.
inline int freeLoopbackPort() {
    int ephemeralLow = 32768;
    int ephemeralHigh = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow >> ephemeralHigh;
    // Above the well-known services and the product's own ports, below the ephemeral ones.
    int low = 10000;
    int high = ephemeralLow - 1;
    if (high - low < 1000) {
        low = ephemeralHigh + 1;
        high = 65535;
    }
    if (high - low >= 1000) {
        static thread_local std::mt19937 random{std::random_device{}()};
        std::uniform_int_distribution<int> pick(low, high);
        for (int attempt = 0; attempt < 200; ++attempt)
            if (const int port = pick(random); canListenOn(port))
                return port;
    }
    return 0;
}

} // namespace halvane::test
