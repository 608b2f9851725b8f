/*
 * Runs HTTP requests on curl's multi interface without a thread of its own. Send checks and
 * configures a transfer and files it by id; Poll, hooked into the Application's update phase or
 * called by hand, lets curl work on the sockets that are ready, sorts finished transfers into
 * results and then runs their callbacks. Callbacks run from Poll and not from Send or Abort, even
 * for a request that could not be set up. The transfer table is the authority: an id no longer in
 * it is skipped, which is how aborting works at any point. Apart from curl's global setup, the
 * client's state has no locking.
 */
#include "platform/HttpClient.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "engine/Application.h"
#include "engine/Console.h"

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A fast loopback exchange (connect, send, answer) finishes within one frame instead of
// taking a frame per step, while a frame with nothing ready stops after one poll.
constexpr int kMaxRoundsPerPoll = 4;
// Handles released beyond this many are freed instead of kept for reuse.
constexpr std::size_t kMaxPooledHandles = 64;

// Runs before the first multi handle is made; call_once makes first use from several threads run
// the setup once.
void EnsureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsTokenChar(char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= 'a' && c <= 'z') return true;
    if (c >= '0' && c <= '9') return true;
    // strchr also finds the terminating NUL of its string, so '\0' has to be ruled out separately.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// An empty text is no token, so a request with an empty method or header name is refused.
bool IsToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

// A line break or NUL in a header would let a value start a header of its own.
bool IsSafeHeaderValue(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

// Folds A to Z alone, so the result does not depend on the locale.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Strips line ends, spaces and tabs behind, and spaces and tabs in front: " text/html\r\n" becomes
// "text/html". The result points into the caller's buffer.
std::string_view TrimLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

// Curl calls this while it prepares a TLS connection. The file's certificates are added to the
// store curl has already filled, so the usual authorities still count. An unreadable file fails
// the transfer, and the request ends as a ConnectionError.
CURLcode AddExtraCertificateAuthorities(CURL* /*easy*/, void* sslContext, void* userData) {
    const auto* path = static_cast<const std::string*>(userData);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (store == nullptr || X509_STORE_load_file(store, path->c_str()) != 1) {
        // OpenSSL queues errors per thread; one left behind could be taken for the failure of a
        // later call.
        ERR_clear_error();
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

}  // namespace

const char* WebRequestResultName(WebRequestResult result) {
    switch (result) {
        case WebRequestResult::InProgress: return "InProgress";
        case WebRequestResult::Success: return "Success";
        case WebRequestResult::ConnectionError: return "ConnectionError";
        case WebRequestResult::ProtocolError: return "ProtocolError";
        case WebRequestResult::DataProcessingError: return "DataProcessingError";
    }
    // Reached only by a value outside the enumeration, such as a cast integer.
    return "Unknown";
}

struct HttpClient::Impl {
    // One request from Send to its callback. Curl holds raw pointers to this object, its error
    // buffer, its CA path and its request body, so it lives behind a unique_ptr, which keeps its
    // address when the table changes, and has to go through Retire before it is destroyed.
    struct Transfer {
        RequestId id = 0;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        HttpRequest request;
        HttpResult result;
        std::string statusLine;
        std::string caFile;
        bool downloadTooLarge = false;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        Callback onDone;
    };

    // Dies with the attached Application's hook: the moment the Application goes, the
    // requests it was driving are dropped.
    struct AppLink {
        // Null once the client has detached on purpose, which turns the destructor into a no-op.
        Impl* impl = nullptr;
        ~AppLink() {
            if (impl != nullptr) {
                impl->DropAll();
                impl->app = nullptr;
            }
        }
    };

    CURLM* multi = nullptr;
    std::unordered_map<RequestId, std::unique_ptr<Transfer>> transfers;
    std::vector<RequestId> failedAtSetup;  // reported from the next Poll
    std::vector<CURL*> pool;
    std::vector<pollfd> fds;
    // Gives each watched socket's position in fds; OnSocket and ForgetSocket keep the two in step.
    std::unordered_map<curl_socket_t, std::size_t> fdIndex;
    std::vector<std::pair<curl_socket_t, int>> ready;
    // Finished transfers that still await their callback, in the order curl reported them.
    std::vector<RequestId> done;
    // When curl next wants to be called without socket activity; empty when it has no timer set.
    std::optional<SteadyClock::time_point> timerDue;
    RequestId lastId = 0;
    bool polling = false;

    engine::Application* app = nullptr;
    engine::Application::HookToken hook = 0;
    // Weak on purpose: the hook's lambda is the owner, so this expires together with the hook.
    std::weak_ptr<AppLink> appLink;

    Impl() {
        EnsureCurlGlobal();
        multi = curl_multi_init();
        // The client still works as an object without a multi handle: Send then records a failure,
        // but Poll returns early and does not deliver it.
        if (multi == nullptr) return;
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::OnSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::OnTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    }

    ~Impl() {
        // Transfers leave the multi handle before any easy handle is freed, and the multi handle
        // goes last, the order curl asks for. Curl may still call OnSocket meanwhile, which works
        // because the members outlive this body.
        DropAll();
        for (CURL* easy : pool) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
    }

    // Curl calls this when its interest in a socket changes; the list that Drive passes to poll()
    // is updated to match.
    static int OnSocket(CURL* /*easy*/, curl_socket_t socket, int what, void* userData, void* /*socketData*/) {
        auto* self = static_cast<Impl*>(userData);
        if (what == CURL_POLL_REMOVE) {
            self->ForgetSocket(socket);
            return 0;
        }
        short events = 0;
        if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) events |= POLLIN;
        if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) events |= POLLOUT;
        auto it = self->fdIndex.find(socket);
        if (it == self->fdIndex.end()) {
            self->fdIndex.emplace(socket, self->fds.size());
            self->fds.push_back(pollfd{socket, events, 0});
        } else {
            self->fds[it->second].events = events;
        }
        return 0;
    }

    static int OnTimer(CURLM* /*multi*/, long timeoutMs, void* userData) {
        auto* self = static_cast<Impl*>(userData);
        // Curl passes -1 to cancel its timer. A timeout of 0 is due at once and fires at the next
        // check in Drive.
        if (timeoutMs < 0) {
            self->timerDue.reset();
        } else {
            self->timerDue = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        }
        return 0;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* userData) {
        auto* transfer = static_cast<Transfer*>(userData);
        const std::size_t bytes = size * count;
        const std::size_t limit = transfer->request.maxDownloadBytes;
        // A limit of 0 means none. The chunk that would cross the limit is refused whole: with a
        // limit of 100 and 90 bytes held, 20 more are not stored.
        if (limit != 0 && transfer->result.body.size() + bytes > limit) {
            transfer->downloadTooLarge = true;
            return 0;  // ends the transfer with CURLE_WRITE_ERROR
        }
        transfer->result.body.append(data, bytes);
        return bytes;
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* userData) {
        auto* transfer = static_cast<Transfer*>(userData);
        const std::size_t bytes = size * count;
        const std::string_view line = TrimLine(std::string_view(data, bytes));
        if (line.starts_with("HTTP/")) {
            // A new response (after a 100 Continue, say): only the last one counts.
            transfer->statusLine.assign(line);
            transfer->result.responseHeaders.clear();
        } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            transfer->result.responseHeaders.push_back(
                HttpHeader{std::string(TrimLine(line.substr(0, colon))), std::string(TrimLine(line.substr(colon + 1)))});
        }
        return bytes;
    }

    void ForgetSocket(curl_socket_t socket) {
        auto it = fdIndex.find(socket);
        if (it == fdIndex.end()) return;
        const std::size_t index = it->second;
        fdIndex.erase(it);
        // Removal moves the last entry into the gap instead of shifting the rest. With sockets 7,
        // 8 and 9 at 0, 1 and 2, forgetting 7 puts 9 at position 0, and its index entry has to
        // follow.
        if (index + 1 != fds.size()) {
            fds[index] = fds.back();
            fdIndex[fds[index].fd] = index;
        }
        fds.pop_back();
    }

    CURL* TakeHandle() {
        if (pool.empty()) return curl_easy_init();
        CURL* easy = pool.back();
        pool.pop_back();
        // Clears the options and pointers left from the handle's previous transfer before new ones
        // are set.
        curl_easy_reset(easy);
        return easy;
    }

    void ReleaseHandle(CURL* easy) {
        if (easy == nullptr) return;
        if (pool.size() < kMaxPooledHandles) {
            pool.push_back(easy);
        } else {
            curl_easy_cleanup(easy);
        }
    }

    // Takes the transfer out of curl; the connection stays cached only when the
    // exchange had finished.
    void Retire(Transfer& transfer) {
        // The handle leaves curl before the header list is freed, since curl reads that list
        // without copying it. Pointers are cleared, so retiring twice does no harm, and a transfer
        // that failed halfway through Configure can be passed too.
        if (transfer.easy != nullptr) {
            curl_multi_remove_handle(multi, transfer.easy);
            ReleaseHandle(transfer.easy);
            transfer.easy = nullptr;
        }
        if (transfer.headers != nullptr) {
            curl_slist_free_all(transfer.headers);
            transfer.headers = nullptr;
        }
    }

    // Ends the requests silently: their callbacks are destroyed without being run.
    void DropAll() {
        for (auto& [id, transfer] : transfers) Retire(*transfer);
        transfers.clear();
        failedAtSetup.clear();
        done.clear();
    }

    // Empty when the transfer is ready to go, else why it cannot be sent.
    std::string Configure(Transfer& transfer, const HttpClientSettings& settings) {
        const HttpRequest& request = transfer.request;
        // The method goes into the request line as it stands, so a space or line break in it would
        // change the request.
        if (!IsToken(request.method)) return "Invalid HTTP method";
        bool hasContentType = false;
        bool hasExpect = false;
        for (const HttpHeader& header : request.headers) {
            if (!IsToken(header.name) || !IsSafeHeaderValue(header.value)) {
                return "Invalid request header '" + header.name + "'";
            }
            hasContentType = hasContentType || EqualsIgnoreCase(header.name, "Content-Type");
            hasExpect = hasExpect || EqualsIgnoreCase(header.name, "Expect");
            const std::string line =
                header.value.empty() ? header.name + ";" : header.name + ": " + header.value;  // "Name;" sends it empty
            // On failure curl returns null and leaves the old list alone, so the member is
            // overwritten only after success and Retire can still free what was built.
            curl_slist* grown = curl_slist_append(transfer.headers, line.c_str());
            if (grown == nullptr) return "Out of memory";
            transfer.headers = grown;
        }
        // No invented content type for a raw upload, and no 100-continue round trip.
        if (!hasContentType) transfer.headers = curl_slist_append(transfer.headers, "Content-Type:");
        if (!hasExpect) transfer.headers = curl_slist_append(transfer.headers, "Expect:");

        CURL* easy = TakeHandle();
        if (easy == nullptr) return "Cannot create a transfer";
        transfer.easy = easy;
        CURLcode code = CURLE_OK;
        // After the first failing option the rest are skipped, so the one check below reports the
        // original error.
        const auto set = [&](CURLoption option, auto value) {
            if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
        };
        set(CURLOPT_URL, request.url.c_str());
        set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        set(CURLOPT_ERRORBUFFER, transfer.errorBuffer);
        set(CURLOPT_WRITEFUNCTION, &Impl::OnBody);
        set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
        set(CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
        set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
        set(CURLOPT_TIMEOUT, static_cast<long>(std::max(0, request.timeoutSeconds)));
        set(CURLOPT_HTTPHEADER, transfer.headers);
        if (!settings.extraCaFile.empty()) {
            // The path is copied into the transfer because curl reads it during the handshake,
            // when the client's settings may already have changed.
            transfer.caFile = settings.extraCaFile;
            // A cached store would keep what one connection added for every later one.
            set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
            set(CURLOPT_SSL_CTX_FUNCTION, &AddExtraCertificateAuthorities);
            set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(&transfer.caFile));
        }

        const std::string& method = request.method;
        const bool custom = method != "GET" && method != "HEAD" && method != "POST";
        // Curl does not copy the body; it stays in transfer.request until the transfer is retired.
        // The explicit size lets it contain NUL bytes. Setting these fields makes the request a
        // POST, so another method, even GET, has its name put in afterwards.
        if (request.body) {
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
            set(CURLOPT_POSTFIELDS, request.body->data());
            if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
        } else if (method == "GET") {
            set(CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            set(CURLOPT_NOBODY, 1L);
        } else if (method == "POST" || method == "PUT" || method == "PATCH") {
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
            set(CURLOPT_POSTFIELDS, "");
            // True here for PUT and PATCH: an empty upload is sent as a POST under their name.
            if (custom) set(CURLOPT_CUSTOMREQUEST, method.c_str());
        } else {
            set(CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        if (code != CURLE_OK) return curl_easy_strerror(code);
        // Hands the transfer to curl without waiting for the network. Curl asks for a timer
        // through OnTimer, and the next Drive starts the exchange from it.
        const CURLMcode added = curl_multi_add_handle(multi, easy);
        if (added != CURLM_OK) return curl_multi_strerror(added);
        return {};
    }

    // Has to run before Retire, because the status code is read from the easy handle. A 204
    // becomes Success; a 302 or 404 becomes ProtocolError with the status line as its text, and
    // the body stays available.
    static void Classify(Transfer& transfer, CURLcode code) {
        HttpResult& result = transfer.result;
        long status = 0;
        if (transfer.easy != nullptr) curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        // Set for failures too; it is 0 when no response arrived.
        result.responseCode = status;
        if (code == CURLE_OK) {
            // Redirects are not followed, so a 3xx is an answer that did not do the job.
            if (status < 200 || status >= 300) {
                result.result = WebRequestResult::ProtocolError;
                result.error = transfer.statusLine.empty() ? "HTTP " + std::to_string(status) : transfer.statusLine;
            } else {
                result.result = WebRequestResult::Success;
                result.error.reset();
            }
            return;
        }
        // Tested before the general case because curl reports the refused chunk as a plain write
        // error, which would hide the size limit.
        if (transfer.downloadTooLarge) {
            result.result = WebRequestResult::DataProcessingError;
            result.error = "Download larger than " + std::to_string(transfer.request.maxDownloadBytes) + " bytes";
            result.body.clear();  // a part of a body is no body
            return;
        }
        const bool dataProblem = code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_WRITE_ERROR;
        result.result = dataProblem ? WebRequestResult::DataProcessingError : WebRequestResult::ConnectionError;
        // The buffer holds curl's specific message, when there is one; the general text for the
        // code is the fallback.
        result.error = transfer.errorBuffer[0] != '\0' ? std::string(transfer.errorBuffer) : curl_easy_strerror(code);
    }

    void Act(curl_socket_t socket, int flags) {
        int running = 0;
        // The running count is not needed, since Drive learns of finished transfers from curl's
        // message queue.
        curl_multi_socket_action(multi, socket, flags, &running);
    }

    void Drive() {
        for (int round = 0; round < kMaxRoundsPerPoll; ++round) {
            bool acted = false;
            // A timeout of 0 makes poll() return at once, so a frame does not wait for the
            // network.
            if (!fds.empty() && ::poll(fds.data(), static_cast<nfds_t>(fds.size()), 0) > 0) {
                // Curl may add and remove sockets while it acts, so act on a copy.
                ready.clear();
                for (const pollfd& fd : fds) {
                    if (fd.revents == 0) continue;
                    int flags = 0;
                    // A hang-up counts as readable so that curl reads the remaining data and then
                    // sees the end of the stream.
                    if (fd.revents & (POLLIN | POLLHUP)) flags |= CURL_CSELECT_IN;
                    if (fd.revents & POLLOUT) flags |= CURL_CSELECT_OUT;
                    if (fd.revents & (POLLERR | POLLNVAL)) flags |= CURL_CSELECT_ERR;
                    ready.emplace_back(fd.fd, flags);
                }
                for (const auto& [socket, flags] : ready) Act(socket, flags);
                acted = !ready.empty();
            }
            if (timerDue && SteadyClock::now() >= *timerDue) {
                // Cleared before acting because curl may set a new timer during the call; clearing
                // afterwards would erase it.
                timerDue.reset();
                Act(CURL_SOCKET_TIMEOUT, 0);
                acted = true;
            }
            if (!acted) break;
        }
        int queued = 0;
        // Only ids are gathered here. A message is no longer valid once its handle leaves curl, so
        // retiring waits until Dispatch.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            void* privateData = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &privateData);
            auto* transfer = static_cast<Transfer*>(privateData);
            if (transfer == nullptr) continue;
            Classify(*transfer, message->data.result);
            done.push_back(transfer->id);
        }
    }

    // Works from ids, not pointers, because a callback may abort requests that come later in the
    // list.
    void Dispatch(std::vector<RequestId>& ids) {
        for (RequestId id : ids) {
            auto it = transfers.find(id);
            if (it == transfers.end()) continue;  // aborted by an earlier callback
            std::unique_ptr<Transfer> transfer = std::move(it->second);
            // Out of the table before its callback runs, so the callback sees its own request as
            // finished, can change the table freely and cannot abort itself.
            transfers.erase(it);
            // Done ahead of the callback so that a follow-up Send inside it can reuse this handle.
            Retire(*transfer);
            Callback callback = std::move(transfer->onDone);
            if (!callback) continue;
            // An exception is logged and stops here; the remaining requests still get their
            // callbacks.
            try {
                callback(std::move(transfer->result));
            } catch (const std::exception& e) {
                engine::Console::Error(std::string("Exception in an HTTP completion callback: ") + e.what());
            } catch (...) {
                engine::Console::Error("Exception in an HTTP completion callback: unknown exception");
            }
        }
        ids.clear();
    }
};

HttpClient::HttpClient(HttpClientSettings settings) : impl_(std::make_unique<Impl>()) {
    SetSettings(std::move(settings));
}

void HttpClient::SetSettings(HttpClientSettings settings) {
    // Kept even without a multi handle. The extra CA file applies to later Sends, while the
    // connection limits go to curl now. A negative limit becomes 0, which curl takes as no limit
    // per host.
    settings_ = std::move(settings);
    if (impl_->multi == nullptr) return;
    curl_multi_setopt(impl_->multi, CURLMOPT_MAXCONNECTS, std::max(0L, settings_.maxIdleConnections));
    curl_multi_setopt(impl_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, std::max(0L, settings_.maxConnectionsPerHost));
}

// The frame hook holds a plain pointer to this client, so it has to go first. Requests still
// running are then dropped without callbacks.
HttpClient::~HttpClient() { Detach(); }

namespace {
// Built on first use, either by Shared or by SetSharedSettings, so settings can be given before an
// Application exists.
HttpClient& SharedInstance() {
    static HttpClient client;
    return client;
}
}  // namespace

// Null while no Application is current. Otherwise the shared client is moved to the current one
// when needed, so a pointer from an earlier call still names the same client.
HttpClient* HttpClient::Shared() {
    engine::Application* app = engine::Application::Current();
    if (app == nullptr) return nullptr;
    HttpClient& client = SharedInstance();
    if (!client.IsAttachedTo(*app)) client.AttachTo(*app);
    return &client;
}

void HttpClient::SetSharedSettings(HttpClientSettings settings) {
    SharedInstance().SetSettings(std::move(settings));
}

void HttpClient::AttachTo(engine::Application& app) {
    Detach();
    auto link = std::make_shared<Impl::AppLink>();
    link->impl = impl_.get();
    impl_->app = &app;
    impl_->appLink = link;
    // The lambda's copy of link becomes its sole owner when this method returns. Destroying the
    // hook therefore destroys the link, which drops the requests.
    impl_->hook = app.AddHook(engine::FramePhase::Update, [this, link] { Poll(); });
}

void HttpClient::Detach() {
    std::shared_ptr<Impl::AppLink> link = impl_->appLink.lock();
    if (link) {
        // Detaching on purpose keeps the requests; only an Application that dies drops them.
        link->impl = nullptr;
        // The local reference goes too, so the link is destroyed with the hook; by then its impl
        // is null and the requests stay.
        link.reset();
        if (impl_->app != nullptr) impl_->app->RemoveHook(impl_->hook);
    }
    impl_->app = nullptr;
    impl_->appLink.reset();
    impl_->hook = 0;
}

bool HttpClient::IsAttachedTo(const engine::Application& app) const {
    // The address alone is not enough: a new Application may be built where a dead one stood, and
    // the expired link tells them apart.
    return impl_->app == &app && !impl_->appLink.expired();
}

HttpClient::RequestId HttpClient::Send(HttpRequest request, Callback onDone) {
    auto transfer = std::make_unique<Impl::Transfer>();
    // Counting starts at 1, so 0 can stand for no request.
    const RequestId id = ++impl_->lastId;
    transfer->id = id;
    transfer->request = std::move(request);
    transfer->onDone = std::move(onDone);
    std::string problem = impl_->multi == nullptr ? "Cannot create the transfer engine" : impl_->Configure(*transfer, settings_);
    if (!problem.empty()) {
        impl_->Retire(*transfer);
        transfer->result.result = WebRequestResult::ConnectionError;
        transfer->result.error = std::move(problem);
        // The failed request still enters the table below. That lets the caller receive the id
        // first, and abort it, before the next Poll reports the error.
        impl_->failedAtSetup.push_back(id);
    }
    impl_->transfers.emplace(id, std::move(transfer));
    return id;
}

// False for an id that is unknown, already aborted or whose callback has started. The callback is
// not run. An id still waiting in the failed or finished list is skipped later, because its table
// entry is gone.
bool HttpClient::Abort(RequestId id) {
    auto it = impl_->transfers.find(id);
    if (it == impl_->transfers.end()) return false;
    std::unique_ptr<Impl::Transfer> transfer = std::move(it->second);
    impl_->transfers.erase(it);
    impl_->Retire(*transfer);
    return true;
}

void HttpClient::AbortAll() { impl_->DropAll(); }

void HttpClient::Poll() {
    Impl& impl = *impl_;
    // A callback that calls Poll returns here at once instead of re-entering curl and the lists in
    // use.
    if (impl.polling || impl.multi == nullptr) return;
    // With no requests left, a pending curl timer is still served.
    if (impl.transfers.empty() && !impl.timerDue) return;
    impl.polling = true;
    // Lowers the flag on every way out, exceptions included; left set, it would turn later Polls
    // into no-ops.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{impl.polling};
    if (!impl.failedAtSetup.empty()) {
        std::vector<RequestId> failed;
        // Swapped into a local list because a callback may Send another request that fails at
        // setup. That one joins the emptied member list and is reported by the next Poll, so the
        // loop neither grows nor loses its place.
        failed.swap(impl.failedAtSetup);
        impl.Dispatch(failed);
    }
    impl.Drive();
    if (!impl.done.empty()) {
        std::vector<RequestId> finished;
        // Swapped out for the same reason: AbortAll inside a callback clears the member list, not
        // the one being walked.
        finished.swap(impl.done);
        impl.Dispatch(finished);
    }
}

// Counts requests that failed at setup as well, until their callback is due.
std::size_t HttpClient::InFlight() const { return impl_->transfers.size(); }

}  // namespace platform
