#include "update_check/check.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "update_check/manifest.h"
#include "update_check/moment_text.h"
#include "update_check/state_file.h"
#include "update_check/version_key.h"

namespace tessaroll::update_check {

namespace {

constexpr const char* LAST_CHECK = "last_check";
constexpr const char* NEWER_VERSION = "newer_version";
constexpr const char* FIRST_NEWER_SEEN = "first_newer_seen";

// The stored newer version with its key. A value without a version key counts as absent.
struct StoredVersion {
  std::string text;
  VersionKey key;
};

std::optional<StoredVersion> stored_newer_version(const State& state) {
  const StateValue* const member = state.find(NEWER_VERSION);
  if (!member) {
    return std::nullopt;
  }
  // A number counts by the text it was written with; no other kind of value has a version key.
  std::string text = member->text ? *member->text : member->json;
  auto key = version_key(text);
  if (!key) {
    return std::nullopt;
  }
  return StoredVersion{std::move(text), std::move(*key)};
}

// The UTC date of the stored first sighting. A value that is not a date and time counts as
// absent.
std::optional<std::chrono::year_month_day> first_seen_date(const State& state) {
  const StateValue* const member = state.find(FIRST_NEWER_SEEN);
  if (!member || !member->text) {
    return std::nullopt;
  }
  return written_date(*member->text);
}

bool fetched_today(const State& state, const std::string& today) {
  const StateValue* const member = state.find(LAST_CHECK);
  return member && member->text == today;
}

// Passing over a failed write: the state in memory is still used for this start, and a later
// start writes again.
void try_write_state(const platform::Path& path, const State& state) {
  try {
    write_state(path, state);
  } catch (const std::system_error&) {  // a platform::FileError, or the random source
  }
}

// The daily fetch as one guarded unit: on any failure before the write, `state` is left as it
// was; a failed write leaves the new values in `state`.
void fetch_manifest(State& state, const VersionKey& current_key, const std::string& today,
                    const std::string& manifest_url, const platform::Path& state_path,
                    const Fetch& fetch, const platform::Clock& clock) {
  std::optional<std::string> body;
  try {
    body = fetch(manifest_url);
  } catch (const std::exception&) {
    return;
  }
  if (!body) {
    return;
  }
  const auto version = manifest_version(*body);
  if (!version) {
    return;
  }

  state.set_text(LAST_CHECK, today);
  if (*version_key(*version) > current_key) {
    state.set_text(NEWER_VERSION, *version);
    if (!first_seen_date(state)) {
      state.set_text(FIRST_NEWER_SEEN, utc_moment_text(clock.utc_now()));
    }
  } else {
    state.erase(NEWER_VERSION);
    state.erase(FIRST_NEWER_SEEN);
  }
  try_write_state(state_path, state);
}

}  // namespace

CheckResult check(std::string_view current, const std::string& manifest_url,
                  const platform::Path& state_path, const Fetch& fetch,
                  const platform::Clock& clock) {
  const auto current_key = version_key(current);
  if (!current_key) {
    throw std::invalid_argument("the running version has no version key");
  }

  State state = read_state(state_path);
  const std::string today = date_text(clock.local_now());

  // The user has updated: forget the newer version at once, whether or not a fetch follows.
  if (const auto stored = stored_newer_version(state); stored && stored->key <= *current_key) {
    state.erase(NEWER_VERSION);
    state.erase(FIRST_NEWER_SEEN);
    try_write_state(state_path, state);
  }

  if (!fetched_today(state, today)) {
    fetch_manifest(state, *current_key, today, manifest_url, state_path, fetch, clock);
  }

  const auto stored = stored_newer_version(state);
  if (const auto seen = first_seen_date(state)) {
    const auto deadline = std::chrono::sys_days{*seen} + std::chrono::days{DEADLINE_DAYS};
    // The date is read again: the fetch may have taken the start across midnight, and the day
    // that has begun by now decides.
    if (std::chrono::sys_days{calendar_date(clock.local_now())} >= deadline) {
      return {true, "Version " + (stored ? stored->text : std::string("unbekannt")) +
                        " ist seit 90 Tagen verfügbar."};
    }
  }
  if (stored && stored->key > *current_key) {
    return {false, stored->text};
  }
  return {false, {}};
}

}  // namespace tessaroll::update_check
