// Clocks: the local date and time with its UTC offset, and the current UTC time.
#pragma once

namespace tessaroll::platform {

// A moment as a calendar date and a time of day, with the offset from UTC that was in force
// at that moment (local time) or 0 (UTC).
struct CivilTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;
  int utc_offset_minutes = 0;  // east of UTC positive
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual CivilTime local_now() const = 0;
  virtual CivilTime utc_now() const = 0;
};

// The operating system's clock.
const Clock& system_clock();

}  // namespace tessaroll::platform
