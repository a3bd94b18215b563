// Written by hand: the UTC offset must come with the local time of the same instant.
#include "platform/clock.h"

#include <sys/time.h>

#include <ctime>

namespace tessaroll::platform {

namespace {

// Struct tm counts years from 1900 and months from 0, hence the additions; the offset in seconds
// is cut to whole minutes, so 19800 s gives 330.
CivilTime to_civil(const std::tm& tm, long microseconds, long offset_seconds) {
  CivilTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.microsecond = static_cast<int>(microseconds);
  t.utc_offset_minutes = static_cast<int>(offset_seconds / 60);
  return t;
}

class SystemClock final : public Clock {
 public:
  CivilTime local_now() const override {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm tm{};
    ::localtime_r(&now.tv_sec, &tm);
    // tm_gmtoff is the offset that localtime_r found for this very second, so the time and its
    // offset cannot disagree across a change of summer time.
    return to_civil(tm, now.tv_usec, tm.tm_gmtoff);
  }

  CivilTime utc_now() const override {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm tm{};
    ::gmtime_r(&now.tv_sec, &tm);
    // UTC always carries offset zero.
    return to_civil(tm, now.tv_usec, 0);
  }
};

}  // namespace

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace tessaroll::platform
