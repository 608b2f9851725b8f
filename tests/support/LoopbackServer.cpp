// With the websocket server and their shared listener, the only files that see Beast
// and Asio: everything else uses the plain header, so editing a test never recompiles
// this.
#include "support/LoopbackServer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "support/LoopbackListener.h"

namespace testsupport {

namespace http = beast::http;

namespace {

// 64 MiB, or 67,108,864 bytes. A request body above it fails the read in Session::Read, so the
// connection closes and the request is never recorded.
constexpr std::size_t kBodyLimit = 64 * 1024 * 1024;
// Every other key is "METHOD path" or " path", and paths start with "/" or "*".
constexpr const char* kFallbackKey = "";

// Folds ASCII letters only, so the result does not depend on the locale and a negative char needs
// no cast first: 'Q' becomes 'q', while '-' and bytes above 127 stay as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The size test must come first: std::equal gets no end for b and would read past a shorter one.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Lower(x) == Lower(y);
           });
}

}  // namespace

// Handle compares this text with the Authorization header byte by byte, so the digits must stay
// lowercase. A SHA-256 digest of 32 bytes gives 64 characters.
std::string LoopbackSignature(std::string_view data, std::string_view key) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    static const unsigned char kEmpty = 0;
    // An empty string_view may hold a null pointer, and OpenSSL gives a null key a meaning of its
    // own. Empty input therefore points at a real byte with length 0.
    HMAC(EVP_sha256(), key.empty() ? static_cast<const void*>(&kEmpty) : key.data(), static_cast<int>(key.size()),
         data.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x3C appends '3', then 'c'. The array is unsigned, so the
        // shift cannot give a negative index.
        hex.push_back(kHex[mac[i] >> 4]);
        hex.push_back(kHex[mac[i] & 0x0F]);
    }
    return hex;
}

// --- RecordedRequest --------------------------------------------------------------

std::string RecordedRequest::Path() const { return target.substr(0, target.find('?')); }

// "/a?x=1" gives "x=1". "/a" and "/a?" both give an empty string, so a caller who must tell them
// apart has to look at target.
std::string RecordedRequest::Query() const {
    const std::size_t mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

// The value comes back as a copy. A header that is present but empty gives an empty string, while
// nullopt means no such header.
std::optional<std::string> FindHeader(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (SameName(key, name)) return value;
    }
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::Header(std::string_view name) const { return FindHeader(headers, name); }

// A header sent twice is listed twice, in the order of the request.
std::vector<std::string> RecordedRequest::HeaderNames() const {
    std::vector<std::string> names;
    for (const auto& header : headers) names.push_back(header.first);
    return names;
}

// --- RouteScript -----------------------------------------------------------------

struct RouteScript::Shared {
    // One lock for the server and its route scripts. A test thread that adds steps therefore
    // excludes the I/O thread while it picks a reply in Handle.
    std::mutex mutex;
};

RouteScript::RouteScript(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

// Call with the lock held. A modifier on a route without steps first creates a default one, so
// Route(p).After(d) delays a plain 200. The reference is good only until the next push into
// steps_.
ScriptedReply& RouteScript::Last() {
    if (steps_.empty()) steps_.emplace_back();
    return steps_.back();
}

// Reply(500).Reply(201) answers 500 once and 201 from then on. While a Respond handler is set,
// added steps are not used, because Handle looks at the handler first.
RouteScript& RouteScript::Reply(int status, std::string body, HeaderList headers) {
    std::lock_guard lock(shared_->mutex);
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    steps_.push_back(std::move(reply));
    return *this;
}

RouteScript& RouteScript::Drop() {
    std::lock_guard lock(shared_->mutex);
    ScriptedReply reply;
    reply.action = ScriptedReply::Action::Drop;
    steps_.push_back(std::move(reply));
    return *this;
}

RouteScript& RouteScript::Hang() {
    std::lock_guard lock(shared_->mutex);
    ScriptedReply reply;
    reply.action = ScriptedReply::Action::Hang;
    steps_.push_back(std::move(reply));
    return *this;
}

// The whole answer is fixed here and sent on Release. A delay set with After runs before the reply
// joins the held queue, not after its release.
RouteScript& RouteScript::Hold(int status, std::string body, HeaderList headers) {
    std::lock_guard lock(shared_->mutex);
    ScriptedReply reply;
    reply.action = ScriptedReply::Action::Hold;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    steps_.push_back(std::move(reply));
    return *this;
}

// Clears the steps and the position so that the route has a single source of replies. The handler
// goes away again when Route or Fallback is called for the same key.
RouteScript& RouteScript::Respond(std::function<ScriptedReply(const RecordedRequest&)> handler) {
    std::lock_guard lock(shared_->mutex);
    steps_.clear();
    used_ = 0;
    handler_ = std::move(handler);
    return *this;
}

// Appends without replacing, so calling it twice with one name sends two header lines.
RouteScript& RouteScript::WithHeader(std::string name, std::string value) {
    std::lock_guard lock(shared_->mutex);
    Last().headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

RouteScript& RouteScript::After(std::chrono::milliseconds delay) {
    std::lock_guard lock(shared_->mutex);
    Last().delay = delay;
    return *this;
}

RouteScript& RouteScript::ThenClose() {
    std::lock_guard lock(shared_->mutex);
    Last().close = true;
    return *this;
}

// Called with the server's lock held, and only for scripts without a handler.
ScriptedReply RouteScript::Next(const RecordedRequest& /*request*/) {
    // Also keeps size() - 1 below from wrapping around on an empty list.
    if (steps_.empty()) return ScriptedReply{};
    // With two steps, used_ values 0, 1, 2, 3 pick steps 0, 1, 1, 1: the last one repeats.
    const std::size_t index = std::min(used_, steps_.size() - 1);
    // Counts on past the last step. With two steps used up, a third one appended later is
    // therefore served to the very next request.
    ++used_;
    return steps_[index];
}

// --- the server ------------------------------------------------------------------

namespace {

// Hides the stream type, plain or TLS, so that the server's queues can hold either kind. A session
// must already be owned by a shared_ptr when Start runs, since its callbacks take
// shared_from_this.
class SessionBase : public std::enable_shared_from_this<SessionBase> {
public:
    virtual ~SessionBase() = default;
    virtual void Start() = 0;
    // On the I/O thread.
    virtual void Answer(ScriptedReply reply) = 0;
    virtual void Close() = 0;
};

}  // namespace

// State shared between the I/O thread and the test's threads. A socket enters at OnAccepted and
// becomes a Session, which passes each request to Handle and acts on the returned reply. Hung and
// held sessions stay listed here until they close, are released or the server stops. The fields
// below the listener are guarded by mutex(), which is not recursive: nothing that locks again may
// be called with it held.
struct LoopbackServer::Impl {
    // First, so it goes last: every socket and timer is destroyed before it.
    LoopbackListener listener{[this](tcp::socket socket) { OnAccepted(std::move(socket)); }};

    std::shared_ptr<RouteScript::Shared> shared = std::make_shared<RouteScript::Shared>();
    // Notified after a request is recorded, a reply is held or a connection closes.
    // WaitForRequests is what waits on it, from a const method, hence mutable.
    mutable std::condition_variable changed;
    // In the order Handle took them, across all connections.
    std::vector<RecordedRequest> requests;
    std::map<std::string, std::unique_ptr<RouteScript>> routes;  // "METHOD path" or " path"
    // Without a value no signature is computed and signatureValid keeps its default of false.
    std::optional<std::string> secret;
    // Never goes down; the next connection's number is derived from it.
    std::size_t accepted = 0;
    // Raised in OnOpened and lowered in OnClosed, which must run exactly once per session or the
    // unsigned count wraps.
    std::size_t open = 0;
    // Oldest first, the order in which Release takes them.
    std::deque<std::pair<std::shared_ptr<SessionBase>, ScriptedReply>> held;
    std::vector<std::shared_ptr<SessionBase>> parked;
    // Weak, so this list does not keep a finished session alive. Stop uses it to find the ones
    // still living.
    std::vector<std::weak_ptr<SessionBase>> sessions;

    std::mutex& mutex() const { return shared->mutex; }

    RouteScript& Script(const std::string& key) {
        std::lock_guard lock(mutex());
        // Entries are reset in place and never erased, so a RouteScript reference a test kept
        // stays valid and refers to the fresh script.
        std::unique_ptr<RouteScript>& script = routes[key];
        if (!script) {
            // Plain new, because the constructor is private and std::make_unique could not call
            // it.
            script.reset(new RouteScript(shared));
        } else {
            script->steps_.clear();
            script->used_ = 0;
            script->handler_ = nullptr;
        }
        return *script;
    }

    // Records the request and picks its reply.
    ScriptedReply Handle(RecordedRequest request) {
        // A copy taken under the lock and called after it, so a concurrent Route or Respond can
        // replace the original meanwhile.
        std::function<ScriptedReply(const RecordedRequest&)> handler;
        ScriptedReply reply;
        {
            std::lock_guard lock(mutex());
            if (secret) {
                const std::optional<std::string> signature = request.Header("Authorization");
                // Must happen before the request is stored below, or the record would miss the
                // result. The header has to be the bare hex text: a scheme word in front or
                // uppercase digits make it false.
                request.signatureValid = signature && *signature == LoopbackSignature(request.body, *secret);
            }
            RouteScript* script = nullptr;
            const std::string path = request.Path();
            // Most specific first. "POST /v1/team?x=1" looks for "POST /v1/team", then "
            // /v1/team", then the fallback key. The query takes no part in the match.
            if (auto it = routes.find(request.method + " " + path); it != routes.end()) {
                script = it->second.get();
            } else if (auto any = routes.find(" " + path); any != routes.end()) {
                script = any->second.get();
            } else if (auto fallback = routes.find(kFallbackKey); fallback != routes.end()) {
                script = fallback->second.get();
            }
            if (script == nullptr) {
                reply.status = 404;
            } else if (script->handler_) {
                handler = script->handler_;
            } else {
                reply = script->Next(request);
            }
            // Stored whatever the reply will be, so requests that get a 404, a drop or a hang
            // count too. It is a copy, since the handler below still needs the request.
            requests.push_back(request);
        }
        changed.notify_all();
        // Runs without the lock, so a handler may call the server's own methods, such as Requests
        // or Route, without a deadlock. The request is already visible to the test by then, so
        // RequestCount can rise before the handler has run.
        if (handler) reply = handler(request);
        return reply;
    }

    void Park(const std::shared_ptr<SessionBase>& session) {
        std::lock_guard lock(mutex());
        parked.push_back(session);
    }

    // The request was recorded earlier, in Handle. A test that means to call Release should
    // therefore wait for HeldCount, not RequestCount: a release in between finds nothing.
    void Hold(const std::shared_ptr<SessionBase>& session, ScriptedReply reply) {
        {
            std::lock_guard lock(mutex());
            held.emplace_back(session, std::move(reply));
        }
        changed.notify_all();
    }

    void OnOpened(const std::shared_ptr<SessionBase>& session) {
        std::lock_guard lock(mutex());
        ++accepted;
        ++open;
        // Drops dead entries on each new connection, so a long run with many short connections
        // does not grow the list.
        std::erase_if(sessions, [](const std::weak_ptr<SessionBase>& weak) { return weak.expired(); });
        sessions.push_back(session);
    }

    // The pointer is only compared, never followed. Removing the held entry means that Release
    // does not count a client that has already left.
    void OnClosed(SessionBase* session) {
        {
            std::lock_guard lock(mutex());
            --open;
            std::erase_if(parked, [session](const auto& p) { return p.get() == session; });
            std::erase_if(held, [session](const auto& h) { return h.first.get() == session; });
        }
        changed.notify_all();
    }

    void OnAccepted(tcp::socket socket);
};

namespace {

// One HTTP connection, served as a loop: Read, OnRead, Handle, Act, Write and back to Read while
// the connection is kept alive. One request is in progress at a time, so replies leave in request
// order. Each pending operation captures Self(), which keeps the session alive until its callback
// has run. The flags have no lock and rely on all of this running on the I/O thread.
template <typename Stream>
class Session final : public SessionBase {
public:
    Session(LoopbackServer::Impl& server, Stream stream, std::size_t index)
        : server_(server), stream_(std::move(stream)), timer_(server.listener.Context()), index_(index) {}

    void Start() override {
        StartStream(stream_, [self = Self()](bool ok) {
            if (ok) {
                self->Read();
            } else {
                self->Finish();
            }
        });
    }

    void Answer(ScriptedReply reply) override {
        // The client may have gone between Release and this posted call.
        if (closed_) return;
        if (watching_) {
            // The watch read must end before the reply goes out; it ends by this cancel.
            answerPending_ = true;
            pendingReply_ = std::move(reply);
            beast::error_code ignored;
            // Makes the read in Watch complete with an error; its callback sees answerPending_ and
            // writes the reply. Without this, the Read after the reply would overlap the watch's
            // read on the same stream.
            beast::get_lowest_layer(stream_).socket().cancel(ignored);
            return;
        }
        Write(std::move(reply));
    }

    void Close() override { Finish(); }

private:
    std::shared_ptr<Session> Self() { return std::static_pointer_cast<Session>(shared_from_this()); }

    void Read() {
        // A Beast parser takes a single message, so each request needs a new one. buffer_ is kept
        // instead, as it may already hold the start of the next request.
        parser_.emplace();
        parser_->body_limit(kBodyLimit);
        http::async_read(stream_, buffer_, *parser_, [self = Self()](beast::error_code ec, std::size_t) {
            self->OnRead(ec);
        });
    }

    void OnRead(beast::error_code ec) {
        // This is also the normal end: a client closing an idle keep-alive connection arrives here
        // as an error.
        if (ec) {
            Finish();
            return;
        }
        http::request<http::string_body> message = parser_->release();
        // Remembered for Write, because the message is gone by the time a delayed or held reply is
        // sent.
        keepAlive_ = message.keep_alive();
        RecordedRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        for (const auto& field : message) {
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        request.body = std::move(message.body());
        request.connection = index_;
        ScriptedReply reply = server_.Handle(std::move(request));
        // No read is pending during the delay, so a client that leaves meanwhile is noticed only
        // when the reply is acted on.
        if (reply.delay.count() > 0) {
            timer_.expires_after(reply.delay);
            timer_.async_wait([self = Self(), reply](beast::error_code waitError) mutable {
                // The wait fails when Finish cancels the timer. If it had already expired by then,
                // the callback still comes with success, and the closed_ test in Act stops it.
                if (!waitError) self->Act(std::move(reply));
            });
            return;
        }
        Act(std::move(reply));
    }

    void Act(ScriptedReply reply) {
        if (closed_) return;
        switch (reply.action) {
            case ScriptedReply::Action::Answer:
                Write(std::move(reply));
                break;
            case ScriptedReply::Action::Drop:
                Finish();
                break;
            case ScriptedReply::Action::Hang:
                server_.Park(Self());
                Watch();
                break;
            case ScriptedReply::Action::Hold:
                server_.Hold(Self(), std::move(reply));
                Watch();
                break;
            case ScriptedReply::Action::Raw:
                // Kept in a member because async_write does not copy its buffer, which must live
                // until the callback. Status and headers of the reply are ignored here.
                raw_ = std::move(reply.body);
                asio::async_write(stream_, asio::buffer(raw_),
                                  [self = Self()](beast::error_code, std::size_t) { self->Finish(); });
                break;
        }
    }

    // While a reply waits, reading on shows when the client goes away.
    void Watch() {
        watching_ = true;
        stream_.async_read_some(buffer_.prepare(4096), [self = Self()](beast::error_code ec, std::size_t bytes) {
            self->watching_ = false;
            // Bytes that arrive while a reply waits may belong to the client's next request, so
            // they stay in buffer_ for the next Read.
            if (!ec) self->buffer_.commit(bytes);
            // Tested before the error, because the cancel in Answer arrives as one and must lead
            // to the reply, not to closing.
            if (self->answerPending_) {
                self->answerPending_ = false;
                self->Write(std::move(self->pendingReply_));
                return;
            }
            if (ec) {
                self->Finish();
            } else {
                self->Watch();
            }
        });
    }

    void Write(ScriptedReply reply) {
        if (closed_) return;
        // Starts from an empty message, or headers of the previous reply on this connection would
        // be sent again.
        response_ = {};
        response_.version(11);
        // Beast throws for a status above 999; such replies have to use the Raw action.
        response_.result(static_cast<unsigned>(reply.status));
        bool hasContentType = false;
        for (const auto& [name, value] : reply.headers) {
            // insert, unlike set, keeps earlier fields of the same name, so two Set-Cookie headers
            // both go out.
            response_.insert(name, value);
            hasContentType = hasContentType || SameName(name, "Content-Type");
        }
        if (!hasContentType && !reply.body.empty()) response_.set(http::field::content_type, "application/json");
        response_.body() = std::move(reply.body);
        // The connection stays open only if the client allowed it and the script did not ask to
        // close.
        response_.keep_alive(keepAlive_ && !reply.close);
        // Derives Content-Length from the body, so it has to follow the body assignment.
        response_.prepare_payload();
        // response_ is a member since the operation refers to it until the callback, which reads
        // keep_alive from it once more.
        http::async_write(stream_, response_, [self = Self()](beast::error_code ec, std::size_t) {
            if (ec || !self->response_.keep_alive()) {
                self->Finish();
            } else {
                self->Read();
            }
        });
    }

    void Finish() {
        // Operations ended by closing the stream call back with errors and come here again.
        // Without this guard OnClosed would lower the open count twice.
        if (closed_) return;
        closed_ = true;
        timer_.cancel();
        CloseStream(stream_);
        server_.OnClosed(this);
    }

    LoopbackServer::Impl& server_;
    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    std::string raw_;
    asio::steady_timer timer_;
    std::size_t index_;
    bool keepAlive_ = true;
    bool watching_ = false;
    bool answerPending_ = false;
    ScriptedReply pendingReply_;
    bool closed_ = false;
};

}  // namespace

void LoopbackServer::Impl::OnAccepted(tcp::socket socket) {
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex());
        // Read here but raised in OnOpened, so the numbers stay unique only while accepted sockets
        // are handled one after another.
        index = accepted + 1;
    }
    // The generic lambda is compiled once per stream type Wrap can pass in, which gives one
    // Session class for each.
    std::shared_ptr<SessionBase> session =
        listener.Wrap(std::move(socket), [&](auto stream) -> std::shared_ptr<SessionBase> {
            return std::make_shared<Session<decltype(stream)>>(*this, std::move(stream), index);
        });
    // Before Start, so that a session failing at once lowers a count that has already been raised.
    OnOpened(session);
    session->Start();
}

LoopbackServer::LoopbackServer() : LoopbackServer(Options{}) {}

LoopbackServer::LoopbackServer(Options options) : impl_(std::make_unique<Impl>()) {
    Impl& impl = *impl_;
    // Needs no lock: the listener is not running yet. Secret and TLS identity must both be in
    // place before Run lets the first client in.
    impl.secret = std::move(options.secret);
    if (options.tls) impl.listener.UseTls(*options.tls);
    impl.listener.Listen(0);
    impl.listener.Run();
}

LoopbackServer::~LoopbackServer() { Stop(); }

// Collects strong pointers under the lock but closes the sessions after releasing it, because
// Close reaches OnClosed, which takes the same mutex.
void LoopbackServer::Stop() {
    Impl& impl = *impl_;
    impl.listener.Stop([&impl] {
        std::vector<std::shared_ptr<SessionBase>> live;
        {
            std::lock_guard lock(impl.mutex());
            for (const auto& weak : impl.sessions) {
                if (auto session = weak.lock()) live.push_back(std::move(session));
            }
        }
        for (const auto& session : live) session->Close();
        {
            std::lock_guard lock(impl.mutex());
            impl.parked.clear();
            impl.held.clear();
        }
    });
}

// The leading space is an empty method: " /v3/event" matches where no "METHOD /v3/event" script
// exists.
RouteScript& LoopbackServer::Route(const std::string& path) { return impl_->Script(" " + path); }

RouteScript& LoopbackServer::Route(const std::string& method, const std::string& path) {
    return impl_->Script(method + " " + path);
}

RouteScript& LoopbackServer::Fallback() { return impl_->Script(kFallbackKey); }

// Applies to requests handled from now on; those already recorded keep their signatureValid.
void LoopbackServer::SetSecret(std::string secret) {
    std::lock_guard lock(impl_->mutex());
    impl_->secret = std::move(secret);
}

std::string LoopbackServer::BaseUrl() const { return impl_->listener.Origin("http", "https"); }

std::uint16_t LoopbackServer::Port() const { return impl_->listener.Port(); }

// A snapshot by value, which later requests do not change.
std::vector<RecordedRequest> LoopbackServer::Requests() const {
    std::lock_guard lock(impl_->mutex());
    return impl_->requests;
}

std::size_t LoopbackServer::RequestCount() const {
    std::lock_guard lock(impl_->mutex());
    return impl_->requests.size();
}

bool LoopbackServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex());
    // The predicate is tested before the first wait, so a count already reached returns at once.
    // The result is false when the timeout passes first.
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

// Connection numbers and the position within each route script carry on. WaitForRequests counts
// from zero again.
void LoopbackServer::ClearRequests() {
    std::lock_guard lock(impl_->mutex());
    impl_->requests.clear();
}

std::size_t LoopbackServer::ConnectionCount() const {
    std::lock_guard lock(impl_->mutex());
    return impl_->accepted;
}

std::size_t LoopbackServer::OpenConnectionCount() const {
    std::lock_guard lock(impl_->mutex());
    return impl_->open;
}

std::size_t LoopbackServer::HeldCount() const {
    std::lock_guard lock(impl_->mutex());
    return impl_->held.size();
}

std::size_t LoopbackServer::Release(std::size_t count) {
    std::vector<std::pair<std::shared_ptr<SessionBase>, ScriptedReply>> released;
    {
        std::lock_guard lock(impl_->mutex());
        // The default count is the largest size_t, so the empty queue ends the loop; a count of 0
        // releases nothing.
        while (count-- > 0 && !impl_->held.empty()) {
            released.push_back(std::move(impl_->held.front()));
            impl_->held.pop_front();
        }
    }
    for (auto& [session, reply] : released) {
        // Sessions may be touched on the I/O thread only, so the answer is posted. The captured
        // pointer keeps the session alive until then.
        asio::post(impl_->listener.Context(), [session, reply]() mutable { session->Answer(std::move(reply)); });
    }
    // Counts the replies handed over, which may not have been written yet.
    return released.size();
}

}  // namespace testsupport
