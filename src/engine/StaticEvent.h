#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

// A multicast event whose handler list is immutable: adding or removing installs a
// new list by compare-and-swap (retrying when another writer came first), so a raise
// in progress keeps calling the list it started with and changes show on the next raise.
template <typename... Args>
class StaticEvent {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    StaticEvent() : list_(std::make_shared<const List>()) {}
    StaticEvent(const StaticEvent&) = delete;
    StaticEvent& operator=(const StaticEvent&) = delete;

    // Returns the token that Remove takes; tokens are never 0.
    Token Add(Handler handler) {
        const Token token = nextToken_.fetch_add(1) + 1;
        Update([&](List& list) { list.push_back({token, handler}); });
        return token;
    }

    // Removes the handler added with this token; false when there was none.
    bool Remove(Token token) {
        bool removed = false;
        Update([&](List& list) {
            removed = false;
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (it->token == token) {
                    list.erase(it);
                    removed = true;
                    break;
                }
            }
        });
        return removed;
    }

    void Clear() {
        Update([](List& list) { list.clear(); });
    }

    // Calls every handler in the order it was added.
    void Raise(Args... args) const {
        const std::shared_ptr<const List> snapshot = list_.load();
        for (const Entry& entry : *snapshot) {
            entry.handler(args...);
        }
    }
    void operator()(Args... args) const { Raise(std::forward<Args>(args)...); }

    // As Raise, but a handler that throws stops nobody: onFailure gets its exception
    // (std::current_exception(), inside the catch) and the next handler runs.
    template <typename OnFailure>
    void RaiseGuarded(OnFailure&& onFailure, Args... args) const {
        const std::shared_ptr<const List> snapshot = list_.load();
        for (const Entry& entry : *snapshot) {
            try {
                entry.handler(args...);
            } catch (...) {
                onFailure(std::current_exception());
            }
        }
    }

    std::size_t Count() const { return list_.load()->size(); }
    bool Empty() const { return Count() == 0; }

private:
    struct Entry {
        Token token;
        Handler handler;
    };
    using List = std::vector<Entry>;

    template <typename Edit>
    void Update(Edit&& edit) {
        std::shared_ptr<const List> current = list_.load();
        for (;;) {
            auto next = std::make_shared<List>(*current);
            edit(*next);
            std::shared_ptr<const List> replacement = std::move(next);
            if (list_.compare_exchange_weak(current, replacement)) return;
        }
    }

    std::atomic<std::shared_ptr<const List>> list_;
    std::atomic<Token> nextToken_{0};
};

}  // namespace engine
