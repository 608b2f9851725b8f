#pragma once

// What the loopback test servers share: listening on 127.0.0.1 on their own I/O
// thread, handing each accepted connection over as a plain or a TLS stream, and
// closing everything down. It brings Asio and Beast with it, so only the servers' own
// .cpp files include it; tests use the servers' plain headers.

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "support/LoopbackServer.h"

namespace testsupport {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// Owns the I/O context, the acceptor and the I/O thread of one server. The server
// keeps it as its first member, so that every socket and timer of its sessions is
// gone before the context is.
class LoopbackListener {
public:
    // Called on the I/O thread with each accepted socket (no delay already set).
    using AcceptHandler = std::function<void(tcp::socket)>;

    explicit LoopbackListener(AcceptHandler onAccepted);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // With an identity every connection speaks TLS. Before Listen.
    void UseTls(const TlsIdentity& identity);
    bool Secure() const { return ssl_.has_value(); }

    // Binds 127.0.0.1 and the port (0: an ephemeral one) and accepts from then on.
    // Before Run, or on the I/O thread.
    void Listen(std::uint16_t onPort);
    // On the I/O thread.
    bool Listening() const { return acceptor_.is_open(); }
    void CloseAcceptor();
    // Starts the I/O thread.
    void Run();

    std::uint16_t Port() const { return port_; }
    // "<scheme>://127.0.0.1:<port>", the scheme chosen by whether TLS is on.
    std::string Origin(std::string_view plainScheme, std::string_view tlsScheme) const;

    asio::io_context& Context() { return ioc_; }
    // Runs the action on the I/O thread and waits until it has run.
    void RunAndWait(const std::function<void()>& action);
    // Closes the acceptor, runs closeAll on the I/O thread and ends the thread. Only
    // the first call does anything.
    void Stop(const std::function<void()>& closeAll);

    // The accepted socket as the stream its session reads, handed to make; make
    // returns the same type for either stream (the session's common base).
    template <typename Make>
    auto Wrap(tcp::socket socket, Make&& make) {
        if (ssl_) return make(TlsStream(PlainStream(std::move(socket)), *ssl_));
        return make(PlainStream(std::move(socket)));
    }

private:
    void Accept();

    // First, so it goes last.
    asio::io_context ioc_;
    asio::executor_work_guard<asio::io_context::executor_type> work_{ioc_.get_executor()};
    std::optional<asio::ssl::context> ssl_;
    tcp::acceptor acceptor_{ioc_};
    std::uint16_t port_ = 0;
    std::thread thread_;
    AcceptHandler onAccepted_;
    std::atomic<bool> stopped_{false};
};

// A session's first step: the TLS handshake where the stream has one; then(true) to go
// on, then(false) when the handshake failed.
template <typename Stream, typename Then>
void StartStream(Stream& stream, Then then) {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
        stream.async_handshake(asio::ssl::stream_base::server,
                               [then = std::move(then)](beast::error_code ec) mutable { then(!ec); });
    } else {
        then(true);
    }
}

// Shuts both ways and closes the session's socket, ignoring errors.
template <typename Stream>
void CloseStream(Stream& stream) {
    beast::error_code ignored;
    auto& socket = beast::get_lowest_layer(stream).socket();
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

}  // namespace testsupport
