// The websocket test server and the plain yardstick client: the only test files that
// see Beast's websocket side. The server frames by hand after Beast has read the
// upgrade request, so that it can send what a well-behaved server never would.
#include "support/LoopbackWebSocketServer.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "support/LoopbackListener.h"

namespace testsupport {

namespace http = beast::http;

namespace {

// The Sec-WebSocket-Accept value of RFC 6455: the client's key, still in base64, joined with the
// protocol's fixed GUID, then SHA-1 and base64. Clients reject the upgrade if it differs.
std::string AcceptKey(const std::string& key) {
    const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    // For the 20-byte digest this is 4 * 7 + 1 = 29: 28 base64 characters and the terminating zero
    // that EVP_EncodeBlock writes but leaves out of its returned length.
    unsigned char encoded[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
    const int length = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
}

// A server frame: never masked.
std::string Encode(const WsFrame& frame) {
    std::string out;
    // A final text frame gives 0x81, the same frame without fin 0x01. Reserved bits and unknown
    // opcodes pass through unchecked, so a test can send frames that break the protocol.
    out.push_back(static_cast<char>((frame.fin ? 0x80 : 0) | (frame.reservedBits & 0x70) | (frame.opcode & 0x0F)));
    const std::size_t size = frame.payload.size();
    // The length byte is at most 127 in all three forms, which leaves its top bit, the mask flag,
    // clear.
    if (size < 126) {
        out.push_back(static_cast<char>(size));
    } else if (size <= 0xFFFF) {
        // 126 announces a 16-bit length, high byte first: 300 is sent as 126, 0x01, 0x2C.
        out.push_back(static_cast<char>(126));
        out.push_back(static_cast<char>(size >> 8));
        out.push_back(static_cast<char>(size & 0xFF));
    } else {
        // 127 announces a 64-bit length, again high byte first.
        out.push_back(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((size >> shift) & 0xFF));
    }
    out += frame.payload;
    return out;
}

// Cuts data into exactly count frames, with trailing ones left empty when there are too few bytes.
// A count of 0 is taken as 1, which also avoids a division by zero.
std::vector<WsFrame> Fragments(std::uint8_t opcode, const std::string& data, std::size_t count) {
    if (count == 0) count = 1;
    std::vector<WsFrame> frames;
    // Rounded up: 10 bytes in 4 frames give a step of 3 and sizes 3, 3, 3, 1.
    const std::size_t step = (data.size() + count - 1) / count;
    for (std::size_t i = 0; i < count; ++i) {
        WsFrame frame;
        // The first frame alone carries the message type and the last alone has fin set, as the
        // protocol asks of a fragmented message.
        frame.opcode = i == 0 ? opcode : static_cast<std::uint8_t>(WsFrame::Continuation);
        frame.fin = i + 1 == count;
        // Clipped because substr throws for a start past the end: 5 bytes in 4 frames have a step
        // of 2, so the last would start at 6 and becomes an empty frame at 5.
        const std::size_t begin = std::min(data.size(), i * step);
        frame.payload = data.substr(begin, std::min(step, data.size() - begin));
        frames.push_back(std::move(frame));
    }
    return frames;
}

// The code comes first, high byte leading: 1000 is 0x03, 0xE8. Without a code the payload is empty
// and the reason is dropped, since a close frame cannot carry a reason alone.
std::string ClosePayload(std::optional<int> code, const std::string& reason) {
    if (!code) return {};
    std::string payload;
    payload.push_back(static_cast<char>((*code >> 8) & 0xFF));
    payload.push_back(static_cast<char>(*code & 0xFF));
    return payload + reason;
}

// Lets the server drive plain and TLS sessions through one type. OnSession posts calls to these
// methods, and Stop calls Close.
class SessionBase : public std::enable_shared_from_this<SessionBase> {
public:
    virtual ~SessionBase() = default;
    virtual void Start() = 0;
    // All on the I/O thread.
    virtual void Write(std::string bytes, bool closeAfter) = 0;
    // Ends the sending side once the queued writes are out; the client can still send.
    virtual void Fin() = 0;
    // Drops the connection at once, queued writes included.
    virtual void Reset() = 0;
    virtual void StopReading() = 0;
    virtual void Close() = 0;
};

}  // namespace

std::optional<std::string> WsConnectionRecord::Header(std::string_view name) const {
    return FindHeader(headers, name);
}

// State shared by the I/O thread and the test's threads. OnAccepted adds a record and a Session
// for each connection; the session fills the record in as the upgrade and the frames arrive. Test
// calls go the other way, through OnSession, which posts them to the I/O thread. The mutex guards
// the fields below it and is not recursive, so user callbacks are copied under it and called
// without it.
struct LoopbackWebSocketServer::Impl {
    // Accept answers a valid upgrade with 101, Refuse sends an HTTP error and closes, Stall reads
    // the request and never answers.
    enum class Mode { Accept, Refuse, Stall };

    // First, so it goes last.
    LoopbackListener listener{[this](tcp::socket socket) { OnAccepted(std::move(socket)); }};

    mutable std::mutex mutex;
    // Entry i describes connection i + 1, and entries are never removed, so a record outlives its
    // connection. Growth can move them: a pointer from Record must not be kept once the lock is
    // released.
    std::vector<WsConnectionRecord> records;
    // Weak, so a finished session can go away; its entry stays and simply no longer locks.
    std::map<std::size_t, std::weak_ptr<SessionBase>> sessions;
    Mode mode = Mode::Accept;
    int refuseStatus = 400;
    std::string refuseBody;
    bool echo = false;
    bool answerClose = true;
    std::function<std::vector<std::string>(std::size_t, const std::string&)> handler;
    // When set, it decides each upgrade in place of mode, refuseStatus and refuseBody.
    std::function<LoopbackWebSocketServer::UpgradeAnswer(const WsConnectionRecord&)> upgradeCheck;

    // Under the lock.
    WsConnectionRecord* Record(std::size_t index) {
        // Numbers start at 1. Both 0 and a number not yet given out yield null.
        if (index == 0 || index > records.size()) return nullptr;
        return &records[index - 1];
    }
    // 0 stands for the newest connection. Before the first one it stays 0, which neither Record
    // nor the sessions map knows. Call it with the lock held.
    std::size_t Resolve(std::size_t index) const { return index == 0 ? records.size() : index; }

    // Runs the action on the I/O thread with the session, if it is still there.
    void OnSession(std::size_t index, std::function<void(SessionBase&)> action) {
        // The target is settled on the calling thread, so index 0 means the newest connection at
        // the time of the call, even if another arrives before the action runs. Nothing here
        // checks that the upgrade is done: wait for UpgradedCount before sending frames.
        std::shared_ptr<SessionBase> session;
        {
            std::lock_guard lock(mutex);
            auto it = sessions.find(Resolve(index));
            if (it != sessions.end()) session = it->second.lock();
        }
        // A connection that is gone, or a number that does not exist, makes the call do nothing.
        if (!session) return;
        asio::post(listener.Context(), [session, action = std::move(action)] { action(*session); });
    }

    void OnAccepted(tcp::socket socket);
};

namespace {

// One websocket connection. ReadRequest and OnRequest handle the HTTP upgrade; after it ReadFrames
// fills in_, Parse cuts frames out of it and OnFrame records and answers them. Everything sent,
// the HTTP answer included, passes through the queue behind Write, so the order of calls is the
// order on the wire. The session's own flags have no lock and belong to the I/O thread.
template <typename Stream>
class Session final : public SessionBase {
public:
    Session(LoopbackWebSocketServer::Impl& server, Stream stream, std::size_t index)
        : server_(server), stream_(std::move(stream)), index_(index) {}

    void Start() override {
        StartStream(stream_, [self = Self()](bool ok) {
            if (!ok) return self->Close();
            self->ReadRequest();
        });
    }

    void Write(std::string bytes, bool closeAfter) override {
        // After DoFin the sending side is shut, so later writes are dropped silently.
        if (closed_ || finished_) return;
        writes_.push_back({std::move(bytes), closeAfter});
        // One async_write at a time: two overlapping ones could mix their bytes. While one is
        // pending, its callback picks up the rest of the queue.
        if (!writing_) WriteNext();
    }

    void Fin() override {
        if (closed_) return;
        // Shutting down now would cut off frames queued earlier. WriteNext calls DoFin when the
        // queue runs empty.
        if (writing_ || !writes_.empty()) {
            finAfterWrites_ = true;
            return;
        }
        DoFin();
    }

    void Reset() override {
        if (closed_) return;
        beast::error_code ignored;
        auto& socket = beast::get_lowest_layer(stream_).socket();
        // Linger with a timeout of 0 makes close send a TCP reset instead of an orderly end, so it
        // must be set before the close. It acts on the TCP socket, below any TLS.
        socket.set_option(asio::socket_base::linger(true, 0), ignored);
        socket.close(ignored);
        MarkClosed();
    }

    void StopReading() override { stopReading_ = true; }

    void Close() override {
        if (closed_) return;
        CloseStream(stream_);
        MarkClosed();
    }

private:
    std::shared_ptr<Session> Self() { return std::static_pointer_cast<Session>(shared_from_this()); }

    void ReadRequest() {
        // 1 MiB. Reading the upgrade request fails above that, which closes the connection.
        parser_.body_limit(1 << 20);
        // The read may take in more than the request. What follows it stays in in_ for Parse.
        http::async_read(stream_, in_, parser_, [self = Self()](beast::error_code ec, std::size_t) {
            if (ec) return self->Close();
            self->OnRequest();
        });
    }

    void OnRequest() {
        const http::request<http::string_body>& request = parser_.get();
        LoopbackWebSocketServer::Impl::Mode mode;
        int status = 0;
        std::string body;
        std::function<LoopbackWebSocketServer::UpgradeAnswer(const WsConnectionRecord&)> check;
        WsConnectionRecord seen;
        {
            std::lock_guard lock(server_.mutex);
            // Not null: OnAccepted adds the record before it starts the session.
            WsConnectionRecord* record = server_.Record(index_);
            record->target = std::string(request.target());
            for (const auto& field : request) {
                record->headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
            }
            // The mode was fixed when the connection was accepted, while the refusal status, its
            // body and the check are those in force now.
            mode = mode_;
            status = server_.refuseStatus;
            body = server_.refuseBody;
            check = server_.upgradeCheck;
            // The check gets a copy, so it runs without the lock and may call the server's
            // methods.
            if (check) seen = *record;
        }
        using Mode = LoopbackWebSocketServer::Impl::Mode;
        std::vector<WsFrame> after;
        if (check) {
            LoopbackWebSocketServer::UpgradeAnswer answer = check(seen);
            after = std::move(answer.after);
            // The check carries no body of its own, so one left from RefuseUpgrades must not be
            // sent with its answer.
            body.clear();
            status = answer.status;
            // A stall wins over any status. Otherwise 101 accepts and every other status refuses.
            mode = answer.stall ? Mode::Stall : answer.status == 101 ? Mode::Accept : Mode::Refuse;
        }
        if (mode == Mode::Stall) {
            Watch();
            return;
        }
        if (mode == Mode::Refuse || !beast::websocket::is_upgrade(request)) {
            // Reached in Accept mode by a plain HTTP request, which gets 400 rather than the
            // stored refusal status.
            if (mode != Mode::Refuse) status = 400;
            http::response<http::string_body> response{static_cast<http::status>(status), 11};
            response.body() = body;
            response.keep_alive(false);
            response.prepare_payload();
            std::ostringstream text;
            text << response;
            // The answer is turned into text first, so it can use the same write queue as the
            // frames. The connection closes once it has been written.
            Write(text.str(), true);
            return;
        }
        const std::string key(request[http::field::sec_websocket_key]);
        Write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: " + AcceptKey(key) + "\r\n\r\n",
              false);
        {
            std::lock_guard lock(server_.mutex);
            // Set after the 101 answer has entered the queue. Frames sent by a test that waited
            // for UpgradedCount are therefore sure to follow it.
            server_.Record(index_)->upgraded = true;
        }
        for (const WsFrame& frame : after) {
            // Notes that the closing handshake was begun from this side, so the client's close
            // frame ends the connection instead of being answered.
            if (frame.opcode == WsFrame::Close) closeSent_ = true;
            Write(Encode(frame), false);
        }
        // A client may send frames right behind its request. They are in in_ already, and without
        // this call they would wait until more bytes arrive.
        Parse();
        ReadFrames();
    }

    // A stalled upgrade still notices the client going away.
    void Watch() {
        stream_.async_read_some(in_.prepare(4096), [self = Self()](beast::error_code ec, std::size_t n) {
            if (ec) return self->Close();
            self->in_.commit(n);
            self->Watch();
        });
    }

    void ReadFrames() {
        // OnFrame may have closed the connection during the Parse just before.
        if (closed_ || stopReading_) return;
        stream_.async_read_some(in_.prepare(64 * 1024), [self = Self()](beast::error_code ec, std::size_t n) {
            if (ec) return self->Close();
            self->in_.commit(n);
            // One read can hold part of a frame or several, so Parse takes what is complete and
            // leaves the rest for the next round.
            self->Parse();
            self->ReadFrames();
        });
    }

    // Takes every whole frame out of the input.
    void Parse() {
        for (;;) {
            const auto* data = static_cast<const unsigned char*>(in_.data().data());
            const std::size_t have = in_.size();
            // Too few bytes for the fixed part. Each early return in this loop leaves in_
            // untouched, and parsing starts over from the same byte after the next read.
            if (have < 2) return;
            std::size_t header = 2;
            std::uint64_t length = data[1] & 0x7F;
            const bool masked = (data[1] & 0x80) != 0;
            if (length == 126) {
                header += 2;
                if (have < header) return;
                // High byte first: 0x01, 0x2C is 300.
                length = (std::uint64_t(data[2]) << 8) | data[3];
            } else if (length == 127) {
                header += 8;
                if (have < header) return;
                length = 0;
                for (int i = 0; i < 8; ++i) length = (length << 8) | data[2 + i];
            }
            const std::size_t maskAt = header;
            // The four mask bytes sit between the length and the payload. An unmasked frame is
            // accepted too.
            if (masked) header += 4;
            // Written as a subtraction because header + length could overflow with a 64-bit
            // length. A masked frame of 5 bytes has a header of 6, so with 10 bytes in hand 10 - 6
            // = 4 is less than 5 and the frame has to wait.
            if (have < header || have - header < length) return;
            WsFrame frame;
            frame.fin = (data[0] & 0x80) != 0;
            frame.reservedBits = data[0] & 0x70;
            frame.opcode = data[0] & 0x0F;
            frame.payload.assign(reinterpret_cast<const char*>(data + header), static_cast<std::size_t>(length));
            if (masked) {
                // The mask repeats every four bytes, so payload byte 5 uses mask byte 1.
                for (std::size_t i = 0; i < frame.payload.size(); ++i) frame.payload[i] ^= static_cast<char>(data[maskAt + i % 4]);
            }
            // Last use of data for this frame: consuming gives up the bytes it points at, which is
            // why payload and mask are processed first and the pointer is fetched anew on each
            // turn.
            in_.consume(header + static_cast<std::size_t>(length));
            OnFrame(std::move(frame));
        }
    }

    void OnFrame(WsFrame frame) {
        std::function<std::vector<std::string>(std::size_t, const std::string&)> handler;
        bool echo = false;
        bool answerClose = true;
        std::optional<std::string> message;
        std::uint8_t messageOpcode = WsFrame::Text;
        {
            std::lock_guard lock(server_.mutex);
            WsConnectionRecord* record = server_.Record(index_);
            // Recorded before any interpretation, so tests see control frames, single fragments
            // and malformed frames as they came, already unmasked.
            record->frames.push_back(frame);
            if (frame.opcode == WsFrame::Close) {
                record->closeReceived = true;
                // A close frame may be empty. The record then keeps its initial code and reason,
                // with closeReceived alone set.
                if (frame.payload.size() >= 2) {
                    // The casts matter: 0xE8 in a signed char is negative and would spoil the OR.
                    // 0x03, 0xE8 gives 1000.
                    record->closeCode = (static_cast<unsigned char>(frame.payload[0]) << 8) |
                                        static_cast<unsigned char>(frame.payload[1]);
                    record->closeReason = frame.payload.substr(2);
                }
            }
            // Relies on continuation, text and binary having the lowest opcodes. Control frames
            // may come between two fragments and must leave partial_ alone.
            if (frame.opcode <= WsFrame::Binary) {
                // Only the first fragment names the type, so it is remembered until the one with
                // fin arrives.
                if (frame.opcode != WsFrame::Continuation) messageOpcode_ = frame.opcode;
                partial_ += frame.payload;
                if (frame.fin) {
                    message = std::move(partial_);
                    partial_.clear();
                    messageOpcode = messageOpcode_;
                    record->messages.push_back(*message);
                }
            }
            // Copied so that the answers below are made without the lock, which a handler calling
            // back into the server would otherwise deadlock on. Changed settings take effect with
            // the next frame.
            handler = server_.handler;
            echo = server_.echo;
            answerClose = server_.answerClose;
        }
        switch (frame.opcode) {
            case WsFrame::Close:
                // The client is answering a close this side sent first, so the handshake is
                // complete.
                if (closeSent_) {
                    Close();
                } else if (answerClose) {
                    WsFrame reply;
                    reply.opcode = WsFrame::Close;
                    // Returns the status code, the first two bytes, without the reason. An empty
                    // close gets an empty one back.
                    reply.payload = frame.payload.substr(0, std::min<std::size_t>(frame.payload.size(), 2));
                    closeSent_ = true;
                    // Closes after the reply is out. With answerClose off nothing is sent and the
                    // connection stays open.
                    Write(Encode(reply), true);
                }
                return;
            case WsFrame::Ping: {
                WsFrame pong;
                pong.opcode = WsFrame::Pong;
                // A pong has to repeat the ping's payload, which lets the client match the two.
                pong.payload = frame.payload;
                Write(Encode(pong), false);
                return;
            }
            default:
                break;
        }
        // Nothing to answer yet: a fragment without fin, or a control frame without a case above.
        if (!message) return;
        // A fragmented message returns as one single frame of its original type.
        if (echo) {
            WsFrame back;
            back.opcode = messageOpcode;
            back.payload = *message;
            Write(Encode(back), false);
        }
        if (handler && messageOpcode == WsFrame::Text) {
            // Runs on the I/O thread, so a slow handler holds up the other connections as well.
            // Its replies follow the echo if both are on; binary messages do not reach it.
            for (const std::string& reply : handler(index_, *message)) {
                WsFrame back;
                back.payload = reply;
                Write(Encode(back), false);
            }
        }
    }

    void WriteNext() {
        if (writes_.empty()) {
            writing_ = false;
            // A Fin asked for while writes were pending takes place here.
            if (finAfterWrites_) DoFin();
            return;
        }
        writing_ = true;
        // The buffer refers to the string inside the queue. That holds because push_back on a
        // deque does not move existing elements and the front is removed only in this callback.
        asio::async_write(stream_, asio::buffer(writes_.front().bytes), [self = Self()](beast::error_code ec, std::size_t) {
            const bool closeAfter = self->writes_.front().closeAfter;
            self->writes_.pop_front();
            // Anything queued behind a closing write is discarded, as it is after a failed one.
            if (ec || closeAfter) {
                self->writing_ = false;
                self->writes_.clear();
                return self->Close();
            }
            self->WriteNext();
        });
    }

    void DoFin() {
        finished_ = true;
        beast::error_code ignored;
        // Sends the TCP end of stream and keeps the receiving side open. It works on the socket
        // directly, below any TLS.
        beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    // Locks the server's mutex, so Close and Reset must not be called with it held. The record
    // itself stays for the test to inspect.
    void MarkClosed() {
        closed_ = true;
        std::lock_guard lock(server_.mutex);
        server_.Record(index_)->open = false;
    }

    struct PendingWrite {
        std::string bytes;
        bool closeAfter;
    };

public:
    // Public so that OnAccepted can set it between construction and Start.
    LoopbackWebSocketServer::Impl::Mode mode_ = LoopbackWebSocketServer::Impl::Mode::Accept;

private:
    LoopbackWebSocketServer::Impl& server_;
    Stream stream_;
    std::size_t index_;
    beast::flat_buffer in_;
    http::request_parser<http::string_body> parser_;
    std::deque<PendingWrite> writes_;
    // The fragments of the message in progress, joined; empty between messages.
    std::string partial_;
    std::uint8_t messageOpcode_ = WsFrame::Text;
    bool writing_ = false;
    bool closed_ = false;
    // Sending has ended but frames may still arrive, unlike closed_, which ends both directions.
    bool finished_ = false;
    bool finAfterWrites_ = false;
    bool stopReading_ = false;
    bool closeSent_ = false;
};

}  // namespace

void LoopbackWebSocketServer::Impl::OnAccepted(tcp::socket socket) {
    std::size_t index = 0;
    Mode current;
    {
        std::lock_guard lock(mutex);
        records.emplace_back();
        // The number is the record's position plus one. Taking it under the lock that added the
        // record keeps the two in step.
        index = records.size();
        records.back().index = index;
        // Fixed here, so a later change of mode affects only connections accepted after it.
        current = mode;
    }
    std::shared_ptr<SessionBase> session =
        listener.Wrap(std::move(socket), [&](auto stream) -> std::shared_ptr<SessionBase> {
            auto s = std::make_shared<Session<decltype(stream)>>(*this, std::move(stream), index);
            s->mode_ = current;
            return s;
        });
    {
        std::lock_guard lock(mutex);
        // Registered before Start, so that Stop and OnSession can find the session from its first
        // step. The lock is released first because Start may reach code that takes it.
        sessions[index] = session;
    }
    session->Start();
}

LoopbackWebSocketServer::LoopbackWebSocketServer() : LoopbackWebSocketServer(Options{}) {}

LoopbackWebSocketServer::LoopbackWebSocketServer(Options options) : impl_(std::make_unique<Impl>()) {
    Impl& impl = *impl_;
    // The identity has to be set before listening begins, so that no connection is taken without
    // it. Port 0 lets the system choose a free one.
    if (options.tls) impl.listener.UseTls(*options.tls);
    impl.listener.Listen(0);
    impl.listener.Run();
}

LoopbackWebSocketServer::~LoopbackWebSocketServer() { Stop(); }

// Gathers the living sessions under the lock and closes them without it, because Close ends in
// MarkClosed, which locks the same mutex.
void LoopbackWebSocketServer::Stop() {
    Impl& impl = *impl_;
    impl.listener.Stop([&impl] {
        std::vector<std::shared_ptr<SessionBase>> live;
        {
            std::lock_guard lock(impl.mutex);
            for (const auto& [index, weak] : impl.sessions) {
                if (auto session = weak.lock()) live.push_back(std::move(session));
            }
        }
        for (const auto& session : live) session->Close();
    });
}

// The target is appended as given, so it should start with "/".
std::string LoopbackWebSocketServer::Url(std::string_view target) const {
    return impl_->listener.Origin("ws", "wss") + std::string(target);
}

std::uint16_t LoopbackWebSocketServer::Port() const { return impl_->listener.Port(); }

void LoopbackWebSocketServer::AcceptUpgrades() {
    std::lock_guard lock(impl_->mutex);
    impl_->mode = Impl::Mode::Accept;
}

// The mode counts for connections accepted from now on, but status and body are read when the
// request arrives. An upgrade check, if set, overrides all three.
void LoopbackWebSocketServer::RefuseUpgrades(int status, std::string body) {
    std::lock_guard lock(impl_->mutex);
    impl_->mode = Impl::Mode::Refuse;
    impl_->refuseStatus = status;
    impl_->refuseBody = std::move(body);
}

void LoopbackWebSocketServer::StallUpgrades() {
    std::lock_guard lock(impl_->mutex);
    impl_->mode = Impl::Mode::Stall;
}

// Passing an empty function removes the check and puts the mode back in charge.
void LoopbackWebSocketServer::SetUpgradeCheck(std::function<UpgradeAnswer(const WsConnectionRecord&)> check) {
    std::lock_guard lock(impl_->mutex);
    impl_->upgradeCheck = std::move(check);
}

// Looked up for each frame, so it also affects connections that are already open.
void LoopbackWebSocketServer::SetEcho(bool echo) {
    std::lock_guard lock(impl_->mutex);
    impl_->echo = echo;
}

void LoopbackWebSocketServer::SetMessageHandler(
    std::function<std::vector<std::string>(std::size_t connection, const std::string& text)> handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

void LoopbackWebSocketServer::SetAnswerClose(bool answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->answerClose = answer;
}

// Counts every accepted connection, including refused, stalled and closed ones.
std::size_t LoopbackWebSocketServer::ConnectionCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->records.size();
}

// Counts connections that ever got their 101, since the flag is not cleared on close.
std::size_t LoopbackWebSocketServer::UpgradedCount() const {
    std::lock_guard lock(impl_->mutex);
    std::size_t count = 0;
    for (const auto& record : impl_->records) count += record.upgraded ? 1 : 0;
    return count;
}

std::size_t LoopbackWebSocketServer::OpenCount() const {
    std::lock_guard lock(impl_->mutex);
    std::size_t count = 0;
    for (const auto& record : impl_->records) count += record.open ? 1 : 0;
    return count;
}

// Returns a copy, so it can be examined while frames keep arriving. An unknown number gives a
// default record rather than an error.
WsConnectionRecord LoopbackWebSocketServer::Connection(std::size_t index) const {
    std::lock_guard lock(impl_->mutex);
    const WsConnectionRecord* record = impl_->Record(impl_->Resolve(index));
    return record ? *record : WsConnectionRecord{};
}

std::vector<std::string> LoopbackWebSocketServer::Messages(std::size_t index) const {
    return Connection(index).messages;
}

void LoopbackWebSocketServer::SendText(std::string text, std::size_t fragments, std::size_t index) {
    SendFrames(Fragments(WsFrame::Text, text, fragments), index);
}

void LoopbackWebSocketServer::SendBinary(std::string bytes, std::size_t fragments, std::size_t index) {
    SendFrames(Fragments(WsFrame::Binary, bytes, fragments), index);
}

void LoopbackWebSocketServer::SendFrame(WsFrame frame, std::size_t index) { SendFrames({std::move(frame)}, index); }

void LoopbackWebSocketServer::SendFrames(std::vector<WsFrame> frames, std::size_t index) {
    std::string bytes;
    // Joined into one write, so no pong or echo from the I/O thread can slip in between the frames
    // of a fragmented message.
    for (const WsFrame& frame : frames) bytes += Encode(frame);
    impl_->OnSession(index, [bytes = std::move(bytes)](SessionBase& session) { session.Write(bytes, false); });
}

void LoopbackWebSocketServer::SendPing(std::string payload, std::size_t index) {
    WsFrame ping;
    ping.opcode = WsFrame::Ping;
    ping.payload = std::move(payload);
    SendFrame(std::move(ping), index);
}

void LoopbackWebSocketServer::SendClose(std::optional<int> code, std::string reason, std::size_t index) {
    WsFrame close;
    close.opcode = WsFrame::Close;
    close.payload = ClosePayload(code, reason);
    SendFrame(std::move(close), index);
}

void LoopbackWebSocketServer::Fin(std::size_t index) {
    impl_->OnSession(index, [](SessionBase& session) { session.Fin(); });
}

void LoopbackWebSocketServer::Reset(std::size_t index) {
    impl_->OnSession(index, [](SessionBase& session) { session.Reset(); });
}

void LoopbackWebSocketServer::StopReading(std::size_t index) {
    impl_->OnSession(index, [](SessionBase& session) { session.StopReading(); });
}

void LoopbackWebSocketServer::StopListening() {
    LoopbackListener& listener = impl_->listener;
    // Goes through RunAndWait because the acceptor belongs to the I/O thread.
    listener.RunAndWait([&listener] { listener.CloseAcceptor(); });
}

void LoopbackWebSocketServer::ResumeListening() {
    LoopbackListener& listener = impl_->listener;
    listener.RunAndWait([&listener] {
        // Takes the earlier port again, so URLs already handed out keep working. The test makes a
        // second call, or one without StopListening before it, do nothing.
        if (!listener.Listening()) listener.Listen(listener.Port());
    });
}

// --- the yardstick ----------------------------------------------------------------

struct PlainWebSocketEchoClient::Impl {
    // Never run: the client uses blocking calls only. It must be declared before ws, which is
    // built on it.
    asio::io_context ioc;
    beast::websocket::stream<tcp::socket> ws{ioc};
    beast::flat_buffer buffer;
};

// Connects and upgrades before it returns. These calls take no error code, so a failure throws.
PlainWebSocketEchoClient::PlainWebSocketEchoClient(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    impl_->ws.next_layer().connect(endpoint);
    // Turns off Nagle's algorithm, which could hold back small messages and distort a round-trip
    // time.
    impl_->ws.next_layer().set_option(tcp::no_delay(true));
    // Sends each message as a single frame, whatever its size.
    impl_->ws.auto_fragment(false);
    impl_->ws.handshake("127.0.0.1:" + std::to_string(port), "/");
}

PlainWebSocketEchoClient::~PlainWebSocketEchoClient() {
    beast::error_code ignored;
    // The overload with an error code, because a destructor must not throw when the server has
    // already gone. It carries out the closing handshake and so waits for the other side.
    impl_->ws.close(beast::websocket::close_code::normal, ignored);
}

// Blocks until a whole message has come back, so the server must have echo or a handler on.
// Returns the size of the reply in bytes, without comparing it to the text.
std::size_t PlainWebSocketEchoClient::RoundTrip(const std::string& text) {
    impl_->ws.text(true);
    impl_->ws.write(asio::buffer(text));
    // read appends to the buffer, so an earlier reply has to be removed first.
    impl_->buffer.clear();
    return impl_->ws.read(impl_->buffer);
}

}  // namespace testsupport
