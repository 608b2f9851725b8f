/*
 * Reads a war's state from JSON and turns its date texts into UTC instants on demand. FromJson
 * stores the dates as plain text; EndDateUtc and StartDateUtc later pass them to ParseUtc, which
 * runs Parse over a Reader cursor. Parse works strictly left to right and gives up at the first
 * mismatch, and ParseUtc turns that failure into MinValue.
 */
#include "QuorvaneSocial/Team/War/Model/WarState.h"

#include <cstddef>
#include <string_view>

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Team::War::Model {

namespace {

using namespace std::chrono;

// A cursor over the text; every reader leaves it where it stopped and says whether it
// found what it wanted.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return at_ == text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++at_;
        return true;
    }
    // Exactly `count` digits.
    bool Number(std::size_t count, int& out) {
        // A failed read leaves out untouched, though the cursor has already passed the digits that
        // did match.
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = Peek();
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
            ++at_;
        }
        out = value;
        return true;
    }
    // One or more digits as 100 ns ticks; digits past the seventh are dropped.
    bool Fraction(std::int64_t& ticks) {
        std::size_t digits = 0;
        ticks = 0;
        for (char c = Peek(); c >= '0' && c <= '9'; c = Peek()) {
            // Later digits are still consumed, so the cursor ends after the whole fraction.
            if (digits < 7) ticks = ticks * 10 + (c - '0');
            ++digits;
            ++at_;
        }
        // Scales short fractions up to seven places: "5" becomes 5,000,000 ticks, which is half a
        // second.
        for (std::size_t i = digits; i < 7; ++i) ticks *= 10;
        return digits > 0;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<UtcDateTime> Parse(std::string_view text) {
    Reader in(Trimmed(text));
    int y = 0, mo = 0, d = 0;
    if (!in.Number(4, y) || !in.Take('-') || !in.Number(2, mo) || !in.Take('-') || !in.Number(2, d)) {
        return std::nullopt;
    }
    const year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // ok() refuses days such as 2023-02-29 but accepts year 0, hence the separate test on y.
    if (y < 1 || !date.ok()) return std::nullopt;
    UtcTicks local = duration_cast<UtcTicks>(sys_days(date).time_since_epoch());
    // A bare date means midnight UTC; a zone can follow only a time.
    if (in.AtEnd()) return UtcDateTime(local);

    if (!in.Take('T') && !in.Take(' ')) return std::nullopt;
    int h = 0, mi = 0, s = 0;
    std::int64_t fraction = 0;
    if (!in.Number(2, h) || !in.Take(':') || !in.Number(2, mi)) return std::nullopt;
    if (in.Take(':')) {
        if (!in.Number(2, s)) return std::nullopt;
        // A point must be followed by at least one digit, so "12:00:05." is refused.
        if (in.Take('.') && !in.Fraction(fraction)) return std::nullopt;
    }
    // Number only limits the digit count, so the ranges are checked here; a leap second written as
    // 60 is refused.
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    local += hours(h) + minutes(mi) + seconds(s) + UtcTicks(fraction);

    if (in.Take('Z')) {
        // UTC as it stands
    } else if (const char sign = in.Peek(); sign == '+' || sign == '-') {
        in.Take(sign);
        int oh = 0, om = 0;
        if (!in.Number(2, oh) || !in.Take(':') || !in.Number(2, om) || oh > 14 || om > 59) return std::nullopt;
        const UtcTicks offset = hours(oh) + minutes(om);
        // A local time ahead of UTC has its offset subtracted: 12:00+02:00 gives 10:00, and
        // 12:00-02:00 gives 14:00.
        local += sign == '+' ? -offset : offset;
    }
    if (!in.AtEnd()) return std::nullopt;

    const UtcDateTime instant(local);
    const UtcDateTime last = UtcDateTime(sys_days(year(10000) / 1 / 1).time_since_epoch()) - UtcTicks(1);
    // The offset can push a valid date out of range: 0001-01-01T00:00:00+01:00 falls an hour
    // before MinValue.
    if (instant < WarState::MinValue || instant > last) return std::nullopt;
    return instant;
}

}  // namespace

// Absent and unreadable texts give the same result, so a caller that must tell them apart has to
// look at the text itself.
UtcDateTime WarState::ParseUtc(const std::optional<std::string>& text) {
    return text ? Parse(*text).value_or(MinValue) : MinValue;
}

// The match is exact, so a non-empty text the client does not know counts as finished.
bool WarState::IsFinished() const { return Outcome && !Outcome->empty() && *Outcome != "unfinished"; }

WarState WarState::FromJson(const nlohmann::json& json) {
    using platform::json_read::Read;
    WarState state;
    Read(json, "end_date", state.EndDate);
    Read(json, "phase_1_start_date", state.Phase1StartDate);
    Read(json, "my_team_id", state.MyTeamId);
    Read(json, "enemy_team_id", state.EnemyTeamId);
    Read(json, "phases", state.Phases);
    Read(json, "outcome", state.Outcome);
    return state;
}

}  // namespace QuorvaneSocial::Team::War::Model
