// The only file of the program that sees Beast and Asio: everything else uses the plain
// header, so editing the transport above it never recompiles this.
#include "platform/WebSocket.h"

#include <openssl/ssl.h>

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>
#include <charconv>
#include <deque>
#include <fmt/format.h>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/Application.h"
#include "engine/MainThreadQueue.h"
#include "platform/InvalidOperationException.h"

namespace platform {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Held while the settings are replaced or copied, so a reader on another thread never sees them
// half written.
std::mutex sharedSettingsMutex;
WebSocketSettings sharedSettings;

// 16 MiB, or 16,777,216 bytes; SetMaxMessageSize replaces it.
constexpr std::size_t kDefaultMaxMessageBytes = 16 * 1024 * 1024;

// How an operation ended, carried from the I/O thread to the main thread.
struct Outcome {
    // The kind picks the exception type: Protocol becomes a WebSocketException, Other a
    // std::runtime_error. The exception object is built later, on the main thread.
    enum class Kind { Ok, Protocol, Other };
    Kind kind = Kind::Ok;
    std::string message;

    bool ok() const { return kind == Kind::Ok; }
    // Meant for failed outcomes: callers check ok() first, as an Ok outcome would still give a
    // runtime_error.
    std::exception_ptr Exception() const {
        if (kind == Kind::Protocol) return std::make_exception_ptr(WebSocketException(message));
        return std::make_exception_ptr(std::runtime_error(message));
    }
    static Outcome Other(std::string text) { return {Kind::Other, std::move(text)}; }
};

Outcome FromError(const beast::error_code& ec) {
    if (!ec) return {};
    // The category is taken from one of Beast's own websocket codes. Errors of that category count
    // as protocol errors; resolver, socket and TLS errors belong to other categories and become
    // Other.
    static const beast::error_category& websocketErrors = make_error_code(websocket::error::closed).category();
    if (ec.category() == websocketErrors) return {Outcome::Kind::Protocol, ec.message()};
    return Outcome::Other(ec.message());
}

std::exception_ptr Disposed() {
    return std::make_exception_ptr(std::runtime_error("The WebSocket has been disposed."));
}

// Goes through unsigned char because std::tolower is undefined for negative values other than EOF.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool IsIpLiteral(const std::string& host) {
    beast::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// One entry of the write queue. A Frame uses bytes, text and fin; a Close uses status and
// description. The bytes are owned here because the asynchronous write reads them long after
// SendAsync has returned. A Close carries no done either: its result goes to the socket's
// closeDone.
struct WriteItem {
    enum class Kind { Frame, Close, Ping };
    Kind kind = Kind::Frame;
    std::vector<std::uint8_t> bytes;
    bool text = true;
    bool fin = true;
    int status = 1000;
    std::string description;
    std::optional<engine::TaskCompletionSource<void>> done;  // none for keep-alive pings
};

// What one read gave, in the I/O thread's terms.
struct ReadOutcome {
    Outcome outcome;
    // Which of the connection's read buffers holds the bytes; the I/O thread leaves it
    // alone until the main thread hands it back.
    int buffer = 0;
    // Points into the connection's buffer and does not own it; valid until ReleaseBuffer is called
    // for that buffer.
    const std::uint8_t* data = nullptr;
    std::size_t count = 0;
    bool text = true;
    bool fin = false;
    // Checked before outcome when the read is handed out; such an entry holds no payload and no
    // buffer.
    bool closed = false;
    // Empty when the peer's close frame carried no status code.
    std::optional<int> closeStatus;
    std::string closeDescription;
};

}  // namespace

// --- main-thread side -------------------------------------------------------------

struct ConnectionBase;

// The main-thread half of a socket: it holds the promises, the timers and the reads not yet handed
// out, and owns the I/O thread. Callbacks refer to it weakly, so a late timer, cancellation or
// posted result does nothing once it is gone. The connect, receive and close promises sit in
// optionals: whichever of result, timeout or cancellation comes first empties the optional, and
// the others then find nothing to settle.
struct WebSocket::Impl : std::enable_shared_from_this<Impl> {
    WebSocketSettings settings;
    std::atomic<State> state{State::None};
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t receiveBufferBytes = 0;
    std::size_t sendBufferBytes = 0;
    std::size_t maxMessageBytes = kDefaultMaxMessageBytes;
    double keepAliveSeconds = 0;
    bool disposed = false;
    // Set by a cancelled receive; every later ReceiveAsync is then refused.
    bool receiveAbandoned = false;

    std::shared_ptr<engine::MainThreadQueue> queue;

    std::optional<engine::TaskCompletionSource<void>> connectDone;
    engine::CancellationTokenRegistration connectCancel;
    std::optional<engine::CancellationTokenSource> connectTimer;
    engine::CancellationTokenRegistration connectTimeout;

    std::optional<engine::TaskCompletionSource<WebSocketReceiveResult>> receiveDone;
    // A view of the caller's memory, which must stay valid until the pending receive ends.
    std::span<std::uint8_t> receiveTarget;
    // Reads that arrived and are not handed out yet, oldest first; `served` bytes of the
    // front one are out already.
    std::deque<ReadOutcome> reads;
    std::size_t served = 0;
    engine::CancellationTokenRegistration receiveCancel;

    std::optional<engine::TaskCompletionSource<void>> closeDone;
    std::optional<engine::CancellationTokenSource> closeTimer;
    engine::CancellationTokenRegistration closeTimeout;

    // The I/O side: made by ConnectAsync, joined by Shutdown.
    std::unique_ptr<asio::io_context> ioc;
    // Keeps run() from returning while no operation is pending, for example when reading is
    // stalled and nothing is being written. Shutdown resets it to let the thread end.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    // Engaged for wss addresses only, and filled before the TLS stream is built from it.
    std::optional<ssl::context> sslContext;
    std::unique_ptr<ConnectionBase> connection;
    std::thread thread;

    ~Impl() { Shutdown(); }

    // From the I/O thread: runs on the main thread while this socket is alive.
    void PostToMain(std::function<void(Impl&)> action) {
        std::weak_ptr<Impl> weak = weak_from_this();
        queue->Post([weak, action = std::move(action)] {
            if (auto self = weak.lock()) action(*self);
        });
    }

    void SetState(State next) {
        // Dispose fixes the final state; a result that arrives after it must not turn Closed into
        // Aborted.
        if (!disposed) state = next;
    }
    bool IsFinal() const {
        const State s = state;
        return s == State::Closed || s == State::Aborted;
    }

    // Arms the time limit shared by the opening and closing handshakes. Zero, a negative number or
    // NaN means no limit, which is why the test is a negated greater-than. The callback holds the
    // socket weakly, and the handler it calls does nothing when the promise is already settled.
    void ArmTimer(std::optional<engine::CancellationTokenSource>& timer, engine::CancellationTokenRegistration& reg,
                  void (Impl::*onTimeout)()) {
        if (!(settings.handshakeTimeoutSeconds > 0)) return;
        timer.emplace();
        std::weak_ptr<Impl> weak = weak_from_this();
        reg = timer->Token().Register([weak, onTimeout] {
            if (auto self = weak.lock()) ((*self).*onTimeout)();
        });
        timer->CancelAfter(settings.handshakeTimeoutSeconds);
    }

    // Settles the connect once. The promise is copied out and connectDone cleared first, so a
    // continuation, a timeout or a second result finds nothing left to settle. The state changes
    // before the promise completes, so code awaiting the connect already sees Open or Aborted.
    void FinishConnect(const Outcome& outcome) {
        if (!connectDone) return;
        engine::TaskCompletionSource<void> done = *connectDone;
        connectDone.reset();
        connectCancel.Unregister();
        connectTimeout.Unregister();
        connectTimer.reset();
        if (outcome.ok()) {
            SetState(State::Open);
            // Pings begin only after the handshake: a ping is a WebSocket frame and cannot precede
            // the upgrade.
            if (keepAliveSeconds > 0) StartKeepAlive();
            done.TrySetResult();
        } else {
            AbortIo();
            SetState(State::Aborted);
            done.TrySetException(outcome.Exception());
        }
    }

    void OnConnectTimeout() {
        FinishConnect(Outcome::Other(
            fmt::format("The opening handshake timed out after {} s", settings.handshakeTimeoutSeconds)));
    }

    // The same steps as a failed FinishConnect, but the task ends as cancelled instead of carrying
    // an error. The failure that the aborted connection reports afterwards finds connectDone
    // empty.
    void OnConnectCanceled() {
        if (!connectDone) return;
        engine::TaskCompletionSource<void> done = *connectDone;
        connectDone.reset();
        connectTimeout.Unregister();
        connectTimer.reset();
        AbortIo();
        SetState(State::Aborted);
        done.TrySetCanceled();
    }

    void OnRead(ReadOutcome read) {
        reads.push_back(std::move(read));
        // ReceiveAsync waits only when reads is empty, so with a receive pending the entry just
        // added is the front one that Serve hands out.
        if (!receiveDone) return;  // kept for the next receive
        engine::TaskCompletionSource<WebSocketReceiveResult> done = *receiveDone;
        receiveDone.reset();
        receiveCancel.Unregister();
        try {
            done.TrySetResult(Serve(receiveTarget));
        } catch (...) {
            // Serve throws the error that ended the connection; here it becomes the receiver's
            // failure instead of escaping into the main-thread queue.
            done.TrySetException(std::current_exception());
        }
    }

    // Hands out the oldest read, at most target.size() bytes of it; the socket's state
    // moves only as reads are handed out, so that what was received before a close
    // frame comes out before it. Throws the failure that ended the connection.
    WebSocketReceiveResult Serve(std::span<std::uint8_t> target) {
        // Needs at least one queued read; both callers make sure of that.
        ReadOutcome& read = reads.front();
        WebSocketReceiveResult result;
        if (read.closed) {
            SetState(State::Closed);
            result.messageType = WebSocketMessageType::Close;
            result.endOfMessage = true;
            result.closeStatus = read.closeStatus;
            result.closeStatusDescription = read.closeDescription;
            reads.pop_front();
            return result;
        }
        if (!read.outcome.ok()) {
            SetState(State::Aborted);
            // Built before pop_front, because read refers to the element being removed.
            const std::exception_ptr error = read.outcome.Exception();
            reads.pop_front();
            std::rethrow_exception(error);
        }
        // A read of 10 bytes served into a 4-byte target comes out as 4, 4 and 2 bytes, with
        // served at 4, then 8, then back to 0.
        const std::size_t count = std::min(read.count - served, target.size());
        std::copy_n(read.data + served, count, target.begin());
        served += count;
        result.messageType = read.text ? WebSocketMessageType::Text : WebSocketMessageType::Binary;
        result.count = count;
        const bool whole = served == read.count;
        // True only with the last piece of a read that itself finished the message; in the 4, 4, 2
        // case the first two results report false.
        result.endOfMessage = whole && read.fin;
        if (whole) {
            // Copied out because read dangles after pop_front. The buffer is released last: from
            // then on the I/O thread may overwrite the bytes that data points to.
            const int buffer = read.buffer;
            reads.pop_front();
            served = 0;
            ReleaseBuffer(buffer);
        }
        return result;
    }

    void OnReceiveCanceled() {
        if (!receiveDone) return;
        engine::TaskCompletionSource<WebSocketReceiveResult> done = *receiveDone;
        receiveDone.reset();
        // Reads that still arrive pile up in reads and are not handed out, so both buffers fill up
        // and reading stops.
        receiveAbandoned = true;
        // At the next frame, so that whoever cancelled finishes its own step first.
        queue->Post([done]() mutable { done.TrySetCanceled(); });
    }

    // Settles the close once, in the same order as FinishConnect. An ok outcome means the closing
    // handshake is complete; a failure or a timeout tears the connection down and leaves the
    // socket Aborted.
    void FinishClose(const Outcome& outcome) {
        if (!closeDone) return;
        engine::TaskCompletionSource<void> done = *closeDone;
        closeDone.reset();
        closeTimeout.Unregister();
        closeTimer.reset();
        if (outcome.ok()) {
            SetState(State::Closed);
            done.TrySetResult();
        } else {
            AbortIo();
            SetState(State::Aborted);
            done.TrySetException(outcome.Exception());
        }
    }

    void OnCloseTimeout() {
        FinishClose(Outcome::Other(
            fmt::format("The closing handshake timed out after {} s", settings.handshakeTimeoutSeconds)));
    }

    void FailPending(std::exception_ptr error) {
        // Posted, so that no continuation runs inside the caller's Dispose.
        if (connectDone) {
            queue->Post([done = *connectDone, error]() mutable { done.TrySetException(error); });
            connectDone.reset();
        }
        if (receiveDone) {
            queue->Post([done = *receiveDone, error]() mutable { done.TrySetException(error); });
            receiveDone.reset();
        }
        if (closeDone) {
            queue->Post([done = *closeDone, error]() mutable { done.TrySetException(error); });
            closeDone.reset();
        }
        // The caller's token can outlive this socket's work, so the registrations are removed and
        // the timers dropped; none of them has a promise left to settle.
        connectCancel.Unregister();
        connectTimeout.Unregister();
        receiveCancel.Unregister();
        closeTimeout.Unregister();
        connectTimer.reset();
        closeTimer.reset();
    }

    // These four are defined further down because they call into ConnectionBase, which is only
    // declared at this point.
    void StartKeepAlive();
    void ReleaseBuffer(int buffer);
    void AbortIo();
    void Shutdown();
};

// --- I/O-thread side --------------------------------------------------------------

struct ConnectionBase {
    virtual ~ConnectionBase() = default;
    // Start, Enqueue, StartKeepAlive and Abort are posted to the io_context by the main side and
    // run on its thread. Release is the exception: the main thread calls it directly, so it may
    // touch only the atomics and post.
    virtual void Start() = 0;
    // Reads ahead into the connection's two buffers while one is free.
    virtual void StartReading() = 0;
    // From the main thread: the buffer's bytes are handed out.
    virtual void Release(int buffer) = 0;
    virtual void Enqueue(WriteItem item) = 0;
    virtual void StartKeepAlive(double seconds) = 0;
    virtual void Abort() = 0;
};

namespace {

// The I/O half of a socket, over a plain TCP stream or a TLS stream. Opening runs through Start,
// TcpConnect, a TLS handshake for wss, Upgrade and Connected. After construction its changing
// state belongs to the one I/O thread and needs no lock; busy_ and stalled_ are atomics because
// Release also uses them from the main thread. Handlers capture a plain this, which holds because
// Shutdown joins that thread before destroying the connection.
template <typename Next>
class Connection final : public ConnectionBase {
public:
    // Copies what it needs out of the socket, so the I/O thread never reads Impl's fields. Impl
    // owns the connection, so the pointer back is weak to avoid a cycle. A receive buffer size of
    // 0 gives reads of 16 KiB. The extra arguments go to the stream: the TLS context for wss,
    // nothing for ws.
    template <typename... NextArgs>
    Connection(WebSocket::Impl& impl, WebSocketUrl url, NextArgs&... nextArgs)
        : impl_(impl.weak_from_this()),
          queue_(impl.queue),
          url_(std::move(url)),
          headers_(impl.headers),
          readBytes_(impl.receiveBufferBytes > 0 ? impl.receiveBufferBytes : 16 * 1024),
          sendBufferBytes_(impl.sendBufferBytes),
          maxMessageBytes_(impl.maxMessageBytes),
          ws_(*impl.ioc, nextArgs...),
          resolver_(*impl.ioc),
          keepAlive_(*impl.ioc) {}

    void Start() override {
        resolver_.async_resolve(url_.host, std::to_string(url_.port),
                                [this](beast::error_code ec, tcp::resolver::results_type results) {
                                    // Abort can come after the lookup succeeded but before this
                                    // handler runs, leaving ec clear; Connected then turns the
                                    // success into an abort error.
                                    if (ec || aborted_) return Connected(ec);
                                    TcpConnect(results);
                                });
    }

    void StartReading() override {
        reading_ = true;
        ReadNext();
    }

    // Wakes the I/O thread only when it stopped for want of a buffer: in the steady
    // state a handed-out read costs no wake-up.
    void Release(int buffer) override {
        // Cleared before the flag is looked at, while ReadNext raises the flag before it looks at
        // the buffers again. With that order at least one side notices the other, so reading
        // cannot stay stopped while a buffer is free.
        busy_[buffer].store(false);
        if (stalled_.exchange(false)) asio::post(ws_.get_executor(), [this] { ReadNext(); });
    }

    void Enqueue(WriteItem item) override {
        // Failed at once instead of queued: after an abort no write would come along to complete
        // the item.
        if (aborted_) {
            FailWrite(item, Outcome::Other("The WebSocket connection ended before the message was sent."));
            return;
        }
        writes_.push_back(std::move(item));
        // Beast allows one outstanding async_write_some per stream, so while writing_ is set items
        // wait and the completion handler picks up the next one.
        if (!writing_) WriteNext();
    }

    void StartKeepAlive(double seconds) override {
        keepAliveSeconds_ = seconds;
        ArmKeepAlive();
    }

    void Abort() override {
        if (aborted_) return;
        // Set first, so handlers already due to run see it and do not start the next step.
        aborted_ = true;
        beast::error_code ignored;
        resolver_.cancel();
        keepAlive_.cancel();
        // Takes an error code because shutting down a socket that never connected fails, and the
        // other overload would throw. Closing the stream then makes the pending operations finish
        // with an error.
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).close();
        // The write in flight fails by itself and takes the queue with it.
        if (!writing_) FailQueued();
    }

private:
    static constexpr bool kTls = !std::is_same_v<Next, beast::tcp_stream>;

    template <typename Action>
    void Post(Action action) {
        // The closure takes its own weak pointer rather than this, since the queue may run it
        // after the connection is destroyed.
        std::weak_ptr<WebSocket::Impl> weak = impl_;
        queue_->Post([weak, action = std::move(action)]() mutable {
            if (auto impl = weak.lock()) action(*impl);
        });
    }

    // The single end of the opening chain, for success and failure. The override replaces the
    // error code's text where that says too little or where no error code exists.
    void Connected(const beast::error_code& ec, std::optional<Outcome> override = std::nullopt) {
        Outcome outcome = override ? *override : FromError(ec);
        if (aborted_ && outcome.ok()) outcome = Outcome::Other("The connection was aborted.");
        // Posted before reading starts, so the news of the open connection enters the queue ahead
        // of the first read.
        Post([outcome](WebSocket::Impl& impl) { impl.FinishConnect(outcome); });
        if (outcome.ok()) StartReading();
    }

    // One read at a time, into a buffer the main thread does not hold: the peer waits
    // when the main loop falls behind, and what is buffered stays at two reads.
    void ReadNext() {
        // Beast allows one read in flight per stream. A call before StartReading, during a read or
        // after the end does nothing.
        if (!reading_ || readPending_ || aborted_) return;
        int buffer = FreeBuffer();
        if (buffer < 0) {
            stalled_.store(true);
            // A release between the look and the flag would otherwise be missed.
            buffer = FreeBuffer();
            // With no buffer free the flag stays up for the next Release. If a buffer did turn up,
            // the exchange settles who reads: finding the flag already taken means Release has
            // posted a ReadNext, so this call leaves the read to it.
            if (buffer < 0 || !stalled_.exchange(false)) return;
        }
        std::vector<std::uint8_t>& bytes = buffers_[static_cast<std::size_t>(buffer)];
        // Allocates on the first use of each buffer; afterwards the size is already right and the
        // storage is reused.
        bytes.resize(readBytes_);
        readPending_ = true;
        ws_.async_read_some(asio::buffer(bytes.data(), bytes.size()), [this, buffer](beast::error_code ec, std::size_t n) {
            readPending_ = false;
            ReadOutcome read;
            read.buffer = buffer;
            read.data = buffers_[static_cast<std::size_t>(buffer)].data();
            read.count = n;
            // Taken now, because the next read changes the stream's idea of the current message.
            read.text = ws_.got_text();
            read.fin = ws_.is_message_done();
            if (ec == websocket::error::closed) {
                read.closed = true;
                const websocket::close_reason& reason = ws_.reason();
                // The code none means the peer gave no status, which is passed on as an empty
                // optional rather than as a number.
                if (reason.code != websocket::close_code::none) read.closeStatus = static_cast<int>(reason.code);
                read.closeDescription = std::string(reason.reason.data(), reason.reason.size());
            } else {
                read.outcome = FromError(ec);
            }
            const bool ended = read.closed || !read.outcome.ok();
            // Marked before the read is posted. The other way round, the main thread could release
            // the buffer first and this store would then leave it marked busy for good. A close or
            // an error leaves the buffer unmarked, since no bytes are handed out.
            if (!ended) busy_[buffer].store(true);
            Post([read = std::move(read)](WebSocket::Impl& impl) mutable { impl.OnRead(std::move(read)); });
            if (ended) {
                reading_ = false;
                return;
            }
            ReadNext();
        });
    }

    // Gives the index of a free buffer, or -1 when the main thread holds both. Only the I/O thread
    // marks a buffer busy, so one found free here stays free. The index says nothing about order;
    // the reads queue keeps that.
    int FreeBuffer() const { return !busy_[0].load() ? 0 : (!busy_[1].load() ? 1 : -1); }

    void TcpConnect(const tcp::resolver::results_type& results) {
        beast::get_lowest_layer(ws_).async_connect(results, [this](beast::error_code ec, const tcp::endpoint&) {
            if (ec || aborted_) return Connected(ec);
            beast::error_code ignored;
            auto& socket = beast::get_lowest_layer(ws_).socket();
            // Turns off Nagle's algorithm, so small messages are not held back to be merged. A
            // failure here costs only latency and is ignored.
            socket.set_option(tcp::no_delay(true), ignored);
            if constexpr (kTls) {
                auto& tls = ws_.next_layer();
                // The TLS server name extension carries host names, not addresses, so it is left
                // out for a literal IP.
                if (!IsIpLiteral(url_.host) && !SSL_set_tlsext_host_name(tls.native_handle(), url_.host.c_str())) {
                    return Connected({}, Outcome::Other("The TLS server name could not be set."));
                }
                tls.set_verify_mode(ssl::verify_peer);
                // Verifying the chain alone would also accept a valid certificate issued for
                // another host; this callback ties it to the host in the address.
                tls.set_verify_callback(ssl::host_name_verification(url_.host));
                tls.async_handshake(ssl::stream_base::client, [this](beast::error_code handshakeError) {
                    if (handshakeError || aborted_) return Connected(handshakeError);
                    Upgrade();
                });
            } else {
                Upgrade();
            }
        });
    }

    void Upgrade() {
        // Each send then goes out as the one frame the caller asked for, instead of being split at
        // the write buffer's size.
        ws_.auto_fragment(false);
        // Beast rejects a write buffer under 8 bytes with an exception, so smaller values, 0
        // included, keep its default.
        if (sendBufferBytes_ >= 8) ws_.write_buffer_bytes(sendBufferBytes_);
        // A longer message makes the read fail, which ends the connection. Beast takes 0 as no
        // limit.
        ws_.read_message_max(maxMessageBytes_);
        try {
            // Beast calls this while it builds the upgrade request. The headers are copied into
            // the closure, and set() replaces a field of the same name instead of adding a second
            // one.
            ws_.set_option(websocket::stream_base::decorator([headers = headers_](websocket::request_type& request) {
                for (const auto& [name, value] : headers) request.set(name, value);
            }));
        } catch (const std::exception& e) {
            return Connected({}, Outcome::Other(e.what()));
        }
        // An IPv6 host lost its brackets in parsing and needs them back here. Host "::1" with an
        // explicit port 8080 becomes "[::1]:8080"; without an explicit port the default one is not
        // written.
        std::string host = url_.host.find(':') != std::string::npos ? "[" + url_.host + "]" : url_.host;
        if (url_.explicitPort) host += ":" + std::to_string(url_.port);
        ws_.async_handshake(response_, host, url_.target, [this](beast::error_code ec) {
            // The error code does not say which status the server sent, but response_ holds its
            // reply, so a 401 can be named in the message.
            if (ec == websocket::error::upgrade_declined) {
                return Connected(ec, Outcome::Other(fmt::format(
                                         "The server answered the upgrade with status {} instead of 101",
                                         response_.result_int())));
            }
            Connected(ec);
        });
    }

    void WriteNext() {
        if (writes_.empty()) {
            writing_ = false;
            return;
        }
        writing_ = true;
        // The item stays at the front of the queue until its write is done, because Beast reads
        // item.bytes from there. Adding to the back of a deque does not move existing elements, so
        // Enqueue may go on meanwhile.
        WriteItem& item = writes_.front();
        auto done = [this](beast::error_code ec, std::size_t = 0) {
            WriteItem finished = std::move(writes_.front());
            writes_.pop_front();
            const Outcome outcome = FromError(ec);
            if (finished.kind == WriteItem::Kind::Close) {
                Post([outcome](WebSocket::Impl& impl) { impl.FinishClose(outcome); });
            } else {
                ReportWrite(finished, outcome);
            }
            // After a failed write the stream is finished: what is still queued fails now instead
            // of being tried item by item.
            if (!outcome.ok()) {
                writing_ = false;
                FailQueued();
                return;
            }
            WriteNext();
        };
        switch (item.kind) {
            case WriteItem::Kind::Frame:
                ws_.text(item.text);
                // With fin false the message stays open and the next frame continues it.
                ws_.async_write_some(item.fin, asio::buffer(item.bytes), done);
                break;
            case WriteItem::Kind::Close:
                // The handler runs when the closing handshake has completed or failed, not merely
                // when the close frame is written, so FinishClose may report Closed.
                ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(item.status), item.description),
                                [done](beast::error_code ec) mutable { done(ec); });
                break;
            case WriteItem::Kind::Ping:
                ws_.async_ping({}, [done](beast::error_code ec) mutable { done(ec); });
                break;
        }
    }

    void ReportWrite(WriteItem& item, const Outcome& outcome) {
        // Pings have nobody waiting, so a failed one is not reported here; it still fails the
        // items queued behind it.
        if (!item.done) return;
        // Completed even when the socket is gone by then: a send never just vanishes.
        std::weak_ptr<WebSocket::Impl> weak = impl_;
        queue_->Post([weak, done = *item.done, outcome]() mutable {
            // The state moves before the sender's task fails, so its continuation already sees
            // Aborted. The queue and the promise are held independently of the socket.
            if (auto impl = weak.lock(); impl && !outcome.ok()) impl->SetState(WebSocket::State::Aborted);
            if (outcome.ok()) {
                done.TrySetResult();
            } else {
                done.TrySetException(outcome.Exception());
            }
        });
    }

    // Sends an unsent item's failure to whoever waits for it: the socket's closeDone for a close,
    // the item's own promise otherwise.
    void FailWrite(WriteItem& item, const Outcome& outcome) {
        if (item.kind == WriteItem::Kind::Close) {
            Post([outcome](WebSocket::Impl& impl) { impl.FinishClose(outcome); });
        } else {
            ReportWrite(item, outcome);
        }
    }

    void FailQueued() {
        const Outcome ended = Outcome::Other("The WebSocket connection ended before the message was sent.");
        // FailWrite only posts results, so nothing changes writes_ during the loop.
        for (WriteItem& item : writes_) FailWrite(item, ended);
        writes_.clear();
    }

    void ArmKeepAlive() {
        if (aborted_ || !(keepAliveSeconds_ > 0)) return;
        // Goes through a duration of double, so fractions count: 0.5 waits 500 ms.
        keepAlive_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(keepAliveSeconds_)));
        keepAlive_.async_wait([this](beast::error_code ec) {
            // Abort cancels the timer, which ends the loop through ec; aborted_ covers a timer
            // that had already expired when the cancel came.
            if (ec || aborted_) return;
            // A write in flight is still in writes_, so a ping goes out only when nothing is being
            // sent or waiting; other writes already show activity.
            if (writes_.empty()) {
                WriteItem ping;
                ping.kind = WriteItem::Kind::Ping;
                Enqueue(std::move(ping));
            }
            ArmKeepAlive();
        });
    }

    std::weak_ptr<WebSocket::Impl> impl_;
    // Shared ownership, so the results of unfinished sends can still be posted while the socket
    // itself is going away.
    std::shared_ptr<engine::MainThreadQueue> queue_;
    WebSocketUrl url_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::size_t readBytes_;
    std::size_t sendBufferBytes_;
    std::size_t maxMessageBytes_;
    websocket::stream<Next> ws_;
    tcp::resolver resolver_;
    asio::steady_timer keepAlive_;
    // A member because the asynchronous handshake fills it after Upgrade has returned.
    beast::http::response<beast::http::string_body> response_;
    std::array<std::vector<std::uint8_t>, 2> buffers_;
    // While busy_[i] is true the main thread may read buffers_[i] and the I/O thread keeps off it.
    // The I/O thread sets the flag and Release clears it.
    std::atomic<bool> busy_[2] = {false, false};
    std::atomic<bool> stalled_{false};
    bool reading_ = false;
    bool readPending_ = false;
    std::deque<WriteItem> writes_;
    bool writing_ = false;
    bool aborted_ = false;
    double keepAliveSeconds_ = 0;
};

}  // namespace

// Runs on the main thread, so the interval is copied and the call posted to the thread that owns
// the timer.
void WebSocket::Impl::StartKeepAlive() {
    if (!connection) return;
    const double seconds = keepAliveSeconds;
    asio::post(*ioc, [c = connection.get(), seconds] { c->StartKeepAlive(seconds); });
}

void WebSocket::Impl::ReleaseBuffer(int buffer) {
    if (connection) connection->Release(buffer);
}

void WebSocket::Impl::AbortIo() {
    if (!connection) return;
    // Posted because the socket, the timers and the write queue belong to the I/O thread. Posting
    // it twice does no harm: Connection::Abort returns at once the second time.
    asio::post(*ioc, [c = connection.get()] { c->Abort(); });
}

void WebSocket::Impl::Shutdown() {
    if (!ioc) return;
    // The order matters. The abort ends the pending operations, dropping the work guard lets run()
    // return, and the join waits for the remaining handlers, which use the connection by plain
    // pointer. The connection goes before the io_context that its socket and timer are built on. A
    // second call finds ioc null and returns.
    AbortIo();
    work.reset();
    if (thread.joinable()) thread.join();
    connection.reset();
    ioc.reset();
}

// --- the plain interface ----------------------------------------------------------

std::string WebSocketCloseStatusText(int status) {
    switch (status) {
        case 1000: return "NormalClosure";
        case 1001: return "EndpointUnavailable";
        case 1002: return "ProtocolError";
        case 1003: return "InvalidMessageType";
        case 1005: return "Empty";
        case 1007: return "InvalidPayloadData";
        case 1008: return "PolicyViolation";
        case 1009: return "MessageTooBig";
        case 1010: return "MandatoryExtension";
        case 1011: return "InternalServerError";
        // Codes not listed come out as their number, so 4000 gives "4000".
        default: return std::to_string(status);
    }
}

std::optional<WebSocketUrl> ParseWebSocketUrl(std::string_view url) {
    WebSocketUrl parsed;
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    std::string scheme;
    for (char c : url.substr(0, schemeEnd)) scheme.push_back(Lower(c));
    if (scheme == "wss") {
        parsed.secure = true;
    } else if (scheme != "ws") {
        return std::nullopt;
    }
    std::string_view rest = url.substr(schemeEnd + 3);
    // WebSocket addresses may not have a fragment, so one is refused rather than dropped.
    if (rest.find('#') != std::string_view::npos) return std::nullopt;
    const std::size_t authorityEnd = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view target = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    // Checked before the port is split off: in "user:pw@host" the first colon would otherwise be
    // taken for the port separator.
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view portText;
    // An IPv6 address needs brackets because of its own colons. "[::1]:8080" gives host "::1" and
    // port text "8080"; the part inside must parse as a v6 address.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        parsed.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portText = after.substr(1);
            parsed.explicitPort = true;
        }
        beast::error_code ec;
        asio::ip::make_address_v6(parsed.host, ec);
        if (ec) return std::nullopt;
    } else {
        // Without a colon the host is the whole authority. An unbracketed "::1" splits at its
        // first colon into an empty host and is refused below.
        const std::size_t colon = authority.find(':');
        parsed.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            parsed.explicitPort = true;
        }
        for (char c : parsed.host) {
            const bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
            if (!allowed) return std::nullopt;
        }
    }
    if (parsed.host.empty()) return std::nullopt;
    if (parsed.explicitPort) {
        unsigned port = 0;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // The number must use up the whole text and lie in 1 to 65535, so an empty port, "80x",
        // "0" and "65536" are refused.
        if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || port == 0 ||
            port > 65535) {
            return std::nullopt;
        }
        parsed.port = static_cast<std::uint16_t>(port);
    } else {
        parsed.port = parsed.secure ? 443 : 80;
    }
    for (char c : target) {
        // A space or control character would break the HTTP request line that carries the target.
        // Bytes from 0x80 up pass unchanged.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
    }
    parsed.target = target.empty() ? "/" : (target.front() == '?' ? "/" + std::string(target) : std::string(target));
    return parsed;
}

const char* WebSocket::StateName(State state) {
    switch (state) {
        case State::None: return "None";
        case State::Connecting: return "Connecting";
        case State::Open: return "Open";
        case State::CloseSent: return "CloseSent";
        case State::CloseReceived: return "CloseReceived";
        case State::Closed: return "Closed";
        case State::Aborted: return "Aborted";
    }
    return "None";
}

void WebSocket::SetSharedSettings(WebSocketSettings settings) {
    std::lock_guard lock(sharedSettingsMutex);
    sharedSettings = std::move(settings);
}

WebSocketSettings WebSocket::SharedSettings() {
    std::lock_guard lock(sharedSettingsMutex);
    return sharedSettings;
}

// Copies the shared settings at construction; a later SetSharedSettings does not reach this
// socket.
WebSocket::WebSocket() : WebSocket(SharedSettings()) {}

WebSocket::WebSocket(WebSocketSettings settings) : impl_(std::make_shared<Impl>()) {
    impl_->settings = std::move(settings);
}

WebSocket::~WebSocket() { Dispose(); }

// The sizes here are copied into the connection by ConnectAsync, so they must be set before it; a
// later change has no effect on a running connection.
void WebSocket::SetReceiveBufferSize(std::size_t bytes) { impl_->receiveBufferBytes = bytes; }
void WebSocket::SetSendBufferSize(std::size_t bytes) { impl_->sendBufferBytes = bytes; }
// Negative numbers and NaN become 0, which means no pings.
void WebSocket::SetKeepAliveInterval(double seconds) { impl_->keepAliveSeconds = seconds > 0 ? seconds : 0; }
void WebSocket::SetMaxMessageSize(std::size_t bytes) { impl_->maxMessageBytes = bytes; }

// Header names compare without regard to case. Setting "X-Id" and then "x-id" leaves one entry,
// with the first spelling and the second value.
void WebSocket::SetRequestHeader(std::string name, std::string value) {
    for (auto& header : impl_->headers) {
        if (header.first.size() == name.size() &&
            std::equal(name.begin(), name.end(), header.first.begin(), [](char a, char b) { return Lower(a) == Lower(b); })) {
            header.second = std::move(value);
            return;
        }
    }
    impl_->headers.emplace_back(std::move(name), std::move(value));
}

WebSocket::State WebSocket::GetState() const { return impl_->state; }

engine::Task<void> WebSocket::ConnectAsync(std::string url, engine::CancellationToken token) {
    Impl& impl = *impl_;
    // The checks come before anything is created, so a refused call leaves the state at None and a
    // later call can still connect.
    if (impl.disposed) return engine::Task<void>::FromException(Disposed());
    if (impl.state != State::None) {
        return engine::Task<void>::FromException(
            std::make_exception_ptr(InvalidOperationException("The WebSocket has already been started.")));
    }
    engine::Application* app = engine::Application::Current();
    if (app == nullptr) {
        return engine::Task<void>::FromException(
            std::make_exception_ptr(std::runtime_error("A websocket needs a running main loop.")));
    }
    // The address carries the access token: no text here ever repeats it.
    std::optional<WebSocketUrl> parsed = ParseWebSocketUrl(url);
    if (!parsed) {
        return engine::Task<void>::FromException(std::make_exception_ptr(
            std::invalid_argument("Invalid URI: the address is not a ws:// or wss:// address with a host.")));
    }
    if (token.IsCancellationRequested()) return engine::Task<void>::FromCanceled();
    impl.queue = app->SharedQueue();
    impl.ioc = std::make_unique<asio::io_context>(1);
    // Must exist before the thread starts: run() returns at once when it finds no work.
    impl.work.emplace(impl.ioc->get_executor());
    try {
        if (parsed->secure) {
            impl.sslContext.emplace(ssl::context::tls_client);
            // Loads the system's CA certificates; the extra file adds to them. A file that cannot
            // be loaded throws and ends in the catch below.
            impl.sslContext->set_default_verify_paths();
            if (!impl.settings.extraCaFile.empty()) impl.sslContext->load_verify_file(impl.settings.extraCaFile);
            impl.connection = std::make_unique<Connection<beast::ssl_stream<beast::tcp_stream>>>(
                impl, std::move(*parsed), *impl.sslContext);
        } else {
            impl.connection = std::make_unique<Connection<beast::tcp_stream>>(impl, std::move(*parsed));
        }
    } catch (const std::exception& e) {
        // The thread has not started yet, so there is nothing to join; the parts are taken down in
        // the same order as in Shutdown.
        impl.state = State::Aborted;
        impl.connection.reset();
        impl.work.reset();
        impl.ioc.reset();
        return engine::Task<void>::FromException(std::make_exception_ptr(std::runtime_error(e.what())));
    }
    impl.state = State::Connecting;
    engine::TaskCompletionSource<void> done;
    // Stored before the thread starts, so a result always finds its promise.
    impl.connectDone = done;
    impl.thread = std::thread([ioc = impl.ioc.get()] { ioc->run(); });
    asio::post(*impl.ioc, [c = impl.connection.get()] { c->Start(); });
    impl.ArmTimer(impl.connectTimer, impl.connectTimeout, &Impl::OnConnectTimeout);
    if (token.CanBeCanceled()) {
        std::weak_ptr<Impl> weak = impl_;
        impl.connectCancel = token.Register([weak] {
            if (auto self = weak.lock()) self->OnConnectCanceled();
        });
    }
    return done.Task();
}

engine::Task<WebSocketReceiveResult> WebSocket::ReceiveAsync(std::span<std::uint8_t> buffer,
                                                              engine::CancellationToken token) {
    using Result = engine::Task<WebSocketReceiveResult>;
    Impl& impl = *impl_;
    if (impl.disposed) return Result::FromException(Disposed());
    if (impl.receiveDone) {
        return Result::FromException(
            std::make_exception_ptr(InvalidOperationException("A receive is already in progress.")));
    }
    if (impl.receiveAbandoned) {
        return Result::FromException(std::make_exception_ptr(
            InvalidOperationException("The WebSocket cannot receive after a cancelled receive.")));
    }
    const State state = impl.state;
    // CloseSent still receives: the peer may have data under way before it answers with its own
    // close frame.
    if (state != State::Open && state != State::CloseSent) {
        return Result::FromException(std::make_exception_ptr(InvalidOperationException(
            fmt::format("The WebSocket is not open for receiving (state {}).", StateName(state)))));
    }
    // With an empty target Serve would copy nothing and the same read would stay at the front, so
    // a caller's loop would never advance.
    if (buffer.empty()) {
        return Result::FromException(std::make_exception_ptr(std::invalid_argument("The receive buffer is empty.")));
    }
    if (token.IsCancellationRequested()) return Result::FromCanceled();
    // A read that arrived early is handed out within this call; the task is already complete when
    // it is returned.
    if (!impl.reads.empty()) {
        try {
            return Result::FromResult(impl.Serve(buffer));
        } catch (...) {
            return Result::FromException(std::current_exception());
        }
    }
    engine::TaskCompletionSource<WebSocketReceiveResult> done;
    impl.receiveDone = done;
    impl.receiveTarget = buffer;
    if (token.CanBeCanceled()) {
        std::weak_ptr<Impl> weak = impl_;
        impl.receiveCancel = token.Register([weak] {
            if (auto self = weak.lock()) self->OnReceiveCanceled();
        });
    }
    return done.Task();
}

engine::Task<void> WebSocket::SendAsync(std::span<const std::uint8_t> data, WebSocketMessageType type,
                                        bool endOfMessage) {
    Impl& impl = *impl_;
    if (impl.disposed) return engine::Task<void>::FromException(Disposed());
    // A close frame needs a status and the closing handshake, so it goes through CloseAsync
    // instead.
    if (impl.state != State::Open || type == WebSocketMessageType::Close) {
        return engine::Task<void>::FromException(std::make_exception_ptr(InvalidOperationException(
            fmt::format("The WebSocket is not open for sending (state {}).", StateName(impl.state)))));
    }
    WriteItem item;
    // Copied, so the caller may reuse its memory as soon as this returns.
    item.bytes.assign(data.begin(), data.end());
    item.text = type == WebSocketMessageType::Text;
    item.fin = endOfMessage;
    engine::TaskCompletionSource<void> done;
    item.done = done;
    // Calls are posted in order to a single thread, so messages leave in the order of the
    // SendAsync calls. The task completes when the frame is written, not when the peer has read
    // it.
    asio::post(*impl.ioc, [c = impl.connection.get(), item = std::move(item)]() mutable { c->Enqueue(std::move(item)); });
    return done.Task();
}

engine::Task<void> WebSocket::CloseAsync(int status, std::string description) {
    Impl& impl = *impl_;
    if (impl.disposed) return engine::Task<void>::FromException(Disposed());
    const State state = impl.state;
    if (impl.closeDone || state == State::CloseSent) {
        return engine::Task<void>::FromException(
            std::make_exception_ptr(InvalidOperationException("A close is already in progress.")));
    }
    if (state != State::Open && state != State::CloseReceived) {
        return engine::Task<void>::FromException(std::make_exception_ptr(InvalidOperationException(
            fmt::format("The WebSocket cannot be closed in state {}.", StateName(state)))));
    }
    // Set at once, so later sends are refused. Sends accepted earlier were posted before the close
    // and still go out ahead of it.
    impl.state = State::CloseSent;
    WriteItem item;
    item.kind = WriteItem::Kind::Close;
    item.status = status;
    item.description = std::move(description);
    engine::TaskCompletionSource<void> done;
    impl.closeDone = done;
    asio::post(*impl.ioc, [c = impl.connection.get(), item = std::move(item)]() mutable { c->Enqueue(std::move(item)); });
    // Without a limit, a peer that never answers the close frame would leave the task pending.
    impl.ArmTimer(impl.closeTimer, impl.closeTimeout, &Impl::OnCloseTimeout);
    return done.Task();
}

void WebSocket::Abort() {
    Impl& impl = *impl_;
    if (impl.disposed || impl.state == State::None || impl.IsFinal()) return;
    // Settles no promise here: the operations under way fail on the I/O thread, and their tasks
    // end when those errors reach the main thread.
    impl.AbortIo();
    impl.state = State::Aborted;
}

void WebSocket::Dispose() {
    Impl& impl = *impl_;
    if (impl.disposed) return;
    // Written before disposed is set, because SetState ignores changes afterwards. An Aborted
    // socket stays Aborted.
    if (impl.state != State::Aborted) impl.state = State::Closed;
    impl.disposed = true;
    // Without a queue ConnectAsync never got as far as starting, so no promise can be pending.
    if (impl.queue) impl.FailPending(Disposed());
    // Blocks the caller until the I/O thread has ended.
    impl.Shutdown();
}

}  // namespace platform
