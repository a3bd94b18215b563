// A clock that tells whatever the test set, for the update check's dates and moments.
#pragma once

#include <deque>

#include "platform/clock.h"

namespace tessaroll::testing {

class TestClock final : public platform::Clock {
 public:
  platform::CivilTime local;
  platform::CivilTime utc;
  // Local times that the next readings give, one each, before `local` is given again: a
  // start that runs across midnight.
  mutable std::deque<platform::CivilTime> next_local;

  platform::CivilTime local_now() const override {
    if (next_local.empty()) {
      return local;
    }
    const platform::CivilTime reading = next_local.front();
    next_local.pop_front();
    return reading;
  }
  platform::CivilTime utc_now() const override { return utc; }

  // Sets the local date (at noon, two hours east of UTC) and keeps the UTC moment as it is.
  TestClock& local_date(int year, int month, int day) {
    local = {year, month, day, 12, 0, 0, 0, 120};
    return *this;
  }
};

}  // namespace tessaroll::testing
