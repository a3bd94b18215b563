// Written by hand: the UTC offset must come with the local time of the same instant.
#include "platform/clock.h"

#include <cstdint>

#include "platform/win32/win32.h"

namespace tessaroll::platform {

namespace {

constexpr std::int64_t TICKS_PER_MINUTE = 60LL * 10'000'000;  // FILETIME counts 100 ns

std::int64_t ticks(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}

CivilTime to_civil(const SYSTEMTIME& time, std::int64_t precise_ticks, int offset_minutes) {
  CivilTime t;
  t.year = time.wYear;
  t.month = time.wMonth;
  t.day = time.wDay;
  t.hour = time.wHour;
  t.minute = time.wMinute;
  t.second = time.wSecond;
  // SYSTEMTIME stops at milliseconds; the FILETIME has the rest. Time zones differ from UTC by
  // whole minutes, so the fraction of the second is the same in local time.
  t.microsecond = static_cast<int>((precise_ticks / 10) % 1'000'000);
  t.utc_offset_minutes = offset_minutes;
  return t;
}

class SystemClock final : public Clock {
 public:
  CivilTime local_now() const override {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    FILETIME utc_whole{};
    FILETIME local_whole{};
    if (!::FileTimeToSystemTime(&now, &utc) ||
        !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
        !::SystemTimeToFileTime(&utc, &utc_whole) ||
        !::SystemTimeToFileTime(&local, &local_whole)) {
      return to_civil(utc, ticks(now), 0);
    }
    // Both sides cut to milliseconds, so the difference is the exact offset.
    const std::int64_t difference = ticks(local_whole) - ticks(utc_whole);
    return to_civil(local, ticks(now), static_cast<int>(difference / TICKS_PER_MINUTE));
  }

  CivilTime utc_now() const override {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    SYSTEMTIME utc{};
    ::FileTimeToSystemTime(&now, &utc);
    return to_civil(utc, ticks(now), 0);
  }
};

}  // namespace

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace tessaroll::platform
