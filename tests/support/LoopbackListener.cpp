#include "support/LoopbackListener.h"

#include <future>

namespace testsupport {

LoopbackListener::LoopbackListener(AcceptHandler onAccepted) : onAccepted_(std::move(onAccepted)) {}

// The servers stop in their own destructors, with their sessions still there; this
// only covers a server whose construction failed half-way.
LoopbackListener::~LoopbackListener() { Stop(nullptr); }

void LoopbackListener::UseTls(const TlsIdentity& identity) {
    ssl_.emplace(asio::ssl::context::tls_server);
    ssl_->use_certificate_chain(asio::buffer(identity.certificateChainPem));
    ssl_->use_private_key(asio::buffer(identity.privateKeyPem), asio::ssl::context::pem);
}

void LoopbackListener::Listen(std::uint16_t onPort) {
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), onPort);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
    port_ = acceptor_.local_endpoint().port();
    Accept();
}

void LoopbackListener::CloseAcceptor() {
    beast::error_code ignored;
    acceptor_.close(ignored);
}

void LoopbackListener::Run() {
    thread_ = std::thread([this] { ioc_.run(); });
}

std::string LoopbackListener::Origin(std::string_view plainScheme, std::string_view tlsScheme) const {
    return std::string(ssl_ ? tlsScheme : plainScheme) + "://127.0.0.1:" + std::to_string(port_);
}

void LoopbackListener::Accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            // Closing the acceptor ends the pending accept with an error too; only while it is
            // open is another one queued.
            if (acceptor_.is_open()) Accept();
            return;
        }
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        onAccepted_(std::move(socket));
        Accept();
    });
}

void LoopbackListener::RunAndWait(const std::function<void()>& action) {
    std::promise<void> done;
    // The captured references stay valid because the caller waits here. Called on the I/O thread
    // itself, this would wait forever.
    asio::post(ioc_, [&action, &done] {
        action();
        done.set_value();
    });
    done.get_future().wait();
}

void LoopbackListener::Stop(const std::function<void()>& closeAll) {
    if (stopped_.exchange(true)) return;
    // Without a running thread the posted action would not run and the wait would not end.
    if (thread_.joinable()) {
        RunAndWait([&] {
            CloseAcceptor();
            if (closeAll) closeAll();
        });
    }
    work_.reset();
    ioc_.stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace testsupport
