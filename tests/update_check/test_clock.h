// A clock that tells whatever the test set, for the update check's dates and moments.
#pragma once

#include "platform/clock.h"

namespace tessaroll::testing {

class TestClock final : public platform::Clock {
 public:
  platform::CivilTime local;
  platform::CivilTime utc;

  platform::CivilTime local_now() const override { return local; }
  platform::CivilTime utc_now() const override { return utc; }

  // Sets the local date (at noon, two hours east of UTC) and keeps the UTC moment as it is.
  TestClock& local_date(int year, int month, int day) {
    local = {year, month, day, 12, 0, 0, 0, 120};
    return *this;
  }
};

}  // namespace tessaroll::testing
