#pragma once

#include <memory>

#include "server/server/Connection.h"

namespace server {

// A client's TCP socket. Its executor is a strand of its own; writes queue behind each other so a
// reply and a heartbeat never mix. Idle connections hold no read buffer: a read waits until the
// socket is readable and then copies what one read delivers.
class TcpConnection final : public Connection, public std::enable_shared_from_this<TcpConnection> {
public:
    explicit TcpConnection(asio::ip::tcp::socket socket);

    asio::awaitable<ReadResult> Read() override;
    void SetReadDeadline(std::chrono::steady_clock::duration limit) override;
    void ClearReadDeadline() override;
    asio::awaitable<std::error_code> Write(std::string_view text) override;
    void Close() override;
    asio::any_io_executor Executor() override;

private:
    asio::ip::tcp::socket _socket;
    asio::steady_timer _readDeadline;
    asio::steady_timer _writeDone; // never expires; cancelled to wake queued writers
    bool _writing = false;
};

} // namespace server
