#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace halvane::test {

// What a server answered to one raw HTTP request.
struct HttpAnswer {
    // 0 when no status line came (the server closed or nothing arrived in time).
    int status = 0;
    QByteArray head;
    QByteArray body;
    QByteArray raw;

    // The value of header `name` (case-insensitive), or null.
    QByteArray header(const QByteArray& name) const {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.sliced(colon + 1).trimmed();
        }
        return {};
    }
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QString error() const { return json().value("error").toString(); }
};

// Sends `request` byte for byte to `address`:`port` over IPv4 and reads until the server closes
// or `timeout` passes. Blocking and without Qt's event loop, so it can run on any thread;
// `source` picks the local address (any 127.x.y.z is this machine).
inline HttpAnswer exchangeHttp(int port, const QByteArray& request,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10),
                               const char* source = nullptr, const char* address = "127.0.0.1") {
    HttpAnswer answer;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return answer;
    if (source) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &local.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address, &remote.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return answer;
    }
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n =
            ::send(fd, request.constData() + sent, static_cast<size_t>(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[16384];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.raw.append(buffer, n);
    }
    ::close(fd);
    const qsizetype headEnd = answer.raw.indexOf("\r\n\r\n");
    if (answer.raw.startsWith("HTTP/1.1 ") && headEnd > 0) {
        answer.status = answer.raw.mid(9, 3).toInt();
        answer.head = answer.raw.first(headEnd);
        answer.body = answer.raw.sliced(headEnd + 4);
    }
    return answer;
}

// A request as a browser on this machine would send it, Host and Content-Length included.
inline QByteArray httpRequest(const QByteArray& method, const QByteArray& path, int port,
                              const QList<QPair<QByteArray, QByteArray>>& headers = {},
                              const QByteArray& body = {}) {
    QByteArray request =
        method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    if (!body.isEmpty() || method == "POST")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return request + "\r\n" + body;
}

} // namespace halvane::test
