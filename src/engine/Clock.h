#pragma once

#include <cstdint>

namespace engine {

struct LocalDate {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    bool operator==(const LocalDate&) const = default;
};

// Every time read of the system goes through a Clock, so tests and the headless
// driver can run the whole program on virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds since start-up.
    virtual double RealtimeSinceStartup() const = 0;
    // Milliseconds since 1970-01-01 00:00 UTC.
    virtual std::int64_t UtcNowMs() const = 0;
    // Offset of local time from UTC at the current instant, in minutes (east positive).
    virtual int UtcOffsetMinutes() const = 0;
    // The local calendar date at the current instant.
    LocalDate LocalToday() const;
};

class RealClock final : public Clock {
public:
    RealClock();
    double RealtimeSinceStartup() const override;
    std::int64_t UtcNowMs() const override;
    int UtcOffsetMinutes() const override;

private:
    std::int64_t startNs_;
};

// Time that moves only when told to. UTC now moves with it.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::int64_t utcStartMs = 1798761600000LL /* 2027-01-01 */, int utcOffsetMinutes = 0)
        : utcStartMs_(utcStartMs), utcOffsetMinutes_(utcOffsetMinutes) {}

    double RealtimeSinceStartup() const override { return seconds_; }
    std::int64_t UtcNowMs() const override;
    int UtcOffsetMinutes() const override { return utcOffsetMinutes_; }

    void Advance(double seconds) {
        if (seconds > 0) seconds_ += seconds;
    }
    void SetUtcNowMs(std::int64_t ms);
    void SetUtcOffsetMinutes(int minutes) { utcOffsetMinutes_ = minutes; }

private:
    double seconds_ = 0;
    std::int64_t utcStartMs_;
    int utcOffsetMinutes_;
};

// Civil date of a count of days since 1970-01-01 (proleptic Gregorian).
LocalDate DateFromDays(std::int64_t days);

}  // namespace engine
