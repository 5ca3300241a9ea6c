#pragma once

#include "server/server/Connection.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace server {

// A client's TCP socket. Its executor is a strand of its own; writes queue behind each other so a
// reply and a heartbeat never mix, and a message the socket takes at once is written without an
// asynchronous operation. Idle connections hold no read buffer: a read waits until the socket is
// readable and then copies what one read delivers. The timers exist only while they are needed
// (the first message's deadline, a write that waits for another), so an idle subscribed phone
// costs little more than its socket. The heartbeat writes from its own threads (trySendNow): a
// mutex keeps such a write from meeting another write or the socket's close.
class TcpConnection final : public Connection, public std::enable_shared_from_this<TcpConnection> {
public:
    using Executor = asio::strand<asio::io_context::executor_type>;
    using Socket = asio::basic_stream_socket<asio::ip::tcp, Executor>;
    using Timer = asio::basic_waitable_timer<std::chrono::steady_clock,
                                             asio::wait_traits<std::chrono::steady_clock>, Executor>;

    explicit TcpConnection(Socket socket);

    asio::awaitable<ReadResult> read() override;
    void waitForMessage(std::function<void(ReadResult)> handler) override;
    void setReadDeadline(std::chrono::steady_clock::duration limit) override;
    void clearReadDeadline() override;
    asio::awaitable<std::error_code> write(std::string_view text) override;
    void send(std::string_view text, std::function<void(std::error_code)> done) override;
    std::optional<std::error_code> trySendNow(std::string_view text) override;
    void close() override;
    asio::any_io_executor executor() override;

private:
    // What writeNow did: wrote all of the text or failed (finished), wrote part of it and left the
    // rest to finishWrite (underWay), or found another thread's write under way (busy).
    enum class WriteStep { finished, underWay, busy };

    std::optional<ReadResult> readNow();
    WriteStep writeNow(std::string_view& text, std::error_code& error);
    asio::awaitable<std::error_code> finishWrite(std::string_view rest);

    Socket _socket;
    std::unique_ptr<Timer> _readDeadline;
    std::unique_ptr<Timer> _writeDone; // never expires; cancelled to wake queued writers
    // Held while writing on the socket without the executor, and while closing it, so a write
    // from another thread never meets a write under way or a descriptor already reused.
    std::mutex _writeMutex;
    std::atomic<bool> _writing{false}; // a write's rest is under way; changed under _writeMutex
};

} // namespace server
