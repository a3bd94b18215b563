// The update check that gates the start: at most one manifest fetch per local calendar day, the
// state file that remembers what it learnt, and the 90-day deadline after the first sighting of
// a newer version.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tessaroll::update_check {

inline constexpr std::string_view STATE_FILE_NAME = "update-state.json";

// Days from the UTC date of the first sighting of a newer version to the first refused start.
inline constexpr int DEADLINE_DAYS = 90;

// Fetches `url` with a plain HTTPS GET: the whole body of a successful response, or no value on
// any failure. It may also throw; the check treats that as a failure.
using Fetch = std::function<std::optional<std::string>(const std::string& url)>;

struct CheckResult {
  bool blocked = false;
  // When blocked: "Version {newer_version} ist seit 90 Tagen verfügbar."; otherwise the stored
  // newer version when it is higher than the running one, else empty.
  std::string notice;
};

// Runs the check for the running version `current` with the state file at `state_path`. Reads
// the state file, writes it at most twice, and calls `fetch` with `manifest_url` at most once.
// No failure of the file system, the network or the stored data escapes: the start goes on as
// if the failed step had found nothing. `current` must have a version key
// (std::invalid_argument otherwise).
CheckResult check(std::string_view current, const std::string& manifest_url,
                  const std::filesystem::path& state_path, const Fetch& fetch, const platform::Clock& clock = platform::system_clock());

}  // namespace tessaroll::update_check
