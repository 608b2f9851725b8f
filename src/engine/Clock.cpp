/*
 * Supplies real and virtual time behind one interface and turns a UTC instant into a local
 * calendar date. LocalToday depends only on the two virtual UTC readings, so it works the same for
 * both clocks. The real clock measures elapsed time and calendar time from separate system clocks,
 * while the virtual one derives both from a single seconds counter.
 */
#include "engine/Clock.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace engine {

namespace {
// Plain division rounds toward zero, which would put -1 ms on day 0; rounding down gives day -1,
// 31 December 1969.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
}  // namespace

LocalDate DateFromDays(std::int64_t z) {
    // Howard Hinnant's days_from_civil inverse.
    z += 719468;
    // Splits off whole 400-year cycles of 146097 days. Years are counted from March, so the leap
    // day falls last. For day 0: era 4, yoe 369, doy 306, mp 10, giving 1 January.
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, hence the added 1: 1969 becomes
    // 1970 for day 0.
    return LocalDate{static_cast<int>(y + (m <= 2 ? 1 : 0)), static_cast<int>(m), static_cast<int>(d)};
}

LocalDate Clock::LocalToday() const {
    // The offset is added before splitting into days, so 23:00 UTC at +120 minutes already counts
    // as tomorrow.
    const std::int64_t localMs = UtcNowMs() + static_cast<std::int64_t>(UtcOffsetMinutes()) * 60000;
    return DateFromDays(FloorDiv(localMs, 86400000));
}

RealClock::RealClock()
    : startNs_(std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count()) {}

double RealClock::RealtimeSinceStartup() const {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    // Subtracting as integers first keeps the precision a large start value would lose in a
    // double.
    return static_cast<double>(now - startNs_) / 1e9;
}

std::int64_t RealClock::UtcNowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int RealClock::UtcOffsetMinutes() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<int>(local.tm_gmtoff / 60);
}

std::int64_t VirtualClock::UtcNowMs() const {
    return utcStartMs_ + static_cast<std::int64_t>(std::llround(seconds_ * 1000.0));
}

void VirtualClock::SetUtcNowMs(std::int64_t ms) {
    // Stores the start that makes UtcNowMs return ms right now: at 5 seconds, setting 10000 stores
    // 5000.
    utcStartMs_ = ms - static_cast<std::int64_t>(std::llround(seconds_ * 1000.0));
}

}  // namespace engine
