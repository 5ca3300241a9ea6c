#pragma once

#include "server/server/Connection.h"

#include <memory>
#include <optional>

namespace server {

// A client's TCP socket. Its executor is a strand of its own; writes queue behind each other so a
// reply and a heartbeat never mix, and a message the socket takes at once is written without an
// asynchronous operation. Idle connections hold no read buffer: a read waits until the socket is
// readable and then copies what one read delivers.
class TcpConnection final : public Connection, public std::enable_shared_from_this<TcpConnection> {
public:
    explicit TcpConnection(asio::ip::tcp::socket socket);

    asio::awaitable<ReadResult> read() override;
    void setReadDeadline(std::chrono::steady_clock::duration limit) override;
    void clearReadDeadline() override;
    asio::awaitable<std::error_code> write(std::string_view text) override;
    void send(std::string_view text, std::function<void(std::error_code)> done) override;
    void close() override;
    asio::any_io_executor executor() override;

private:
    std::optional<std::error_code> writeNow(std::string_view& text);
    asio::awaitable<std::error_code> finishWrite(std::string_view rest);

    asio::ip::tcp::socket _socket;
    asio::steady_timer _readDeadline;
    asio::steady_timer _writeDone; // never expires; cancelled to wake queued writers
    bool _writing = false;
};

} // namespace server
