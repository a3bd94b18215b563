// A registry for tests, built from a small table of uninstall entries. Every entry lies under the
// uninstall key of one hive and is visible in the views listed for it; the uninstall key opens
// in every hive and view. Any call can be made to fail, and the fake counts the keys that are
// open and every misuse of a key (a close of a key that is not open, a hive or a closed key
// used), so a test can end by checking that everything opened was closed once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace tessaroll::testing {

class FakeRegistry final : public platform::Registry {
 public:
  static constexpr std::string_view UNINSTALL_KEY =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

  struct Entry {
    platform::Hive hive = platform::Hive::CurrentUser;
    std::string key_name;
    std::map<std::string, std::string> values;  // string values by name
    std::vector<platform::RegistryView> views = {platform::RegistryView::Default,
                                                 platform::RegistryView::Wow64_64,
                                                 platform::RegistryView::Wow64_32};
  };

  enum class Operation { Open, SubkeyCount, SubkeyName, StringValue };

  // One call as the fake received it, in the terms of the uninstall key concerned.
  struct Call {
    Operation operation = Operation::Open;
    platform::Hive hive = platform::Hive::CurrentUser;
    // The view of the uninstall key concerned.
    platform::RegistryView view = platform::RegistryView::Default;
    // Open: the view flag passed (for an entry, it may differ from `view`).
    platform::RegistryView open_view = platform::RegistryView::Default;
    // Open: the path or subkey name asked for; StringValue: the entry's key name.
    std::string key;
    std::uint32_t index = 0;  // SubkeyName
    std::string value;        // StringValue: the value's name
  };

  FakeRegistry() = default;
  explicit FakeRegistry(std::vector<Entry> table) : entries(std::move(table)) {}

  // The table; a test may change it at any time, also from `after_subkey_count`.
  std::vector<Entry> entries;
  // Answers whether a call fails. It sees every call before it is carried out.
  std::function<bool(const Call&)> fail;
  // Runs after every count that succeeded, to change the table during a pass.
  std::function<void()> after_subkey_count;

  const std::vector<Call>& calls() const noexcept { return calls_; }
  std::size_t open_keys() const noexcept { return open_.size(); }
  std::size_t misuses() const noexcept { return misuses_; }

  platform::RegistryKey hive(platform::Hive hive) const override;
  std::optional<platform::RegistryKey> open(platform::RegistryKey parent, std::string_view path,
                                            platform::RegistryView view) override;
  std::optional<std::uint32_t> subkey_count(platform::RegistryKey key) override;
  std::optional<std::string> subkey_name(platform::RegistryKey key, std::uint32_t index) override;
  std::optional<std::string> string_value(platform::RegistryKey key,
                                          std::string_view name) override;
  void close(platform::RegistryKey key) override;

 private:
  struct OpenKey {
    platform::Hive hive;
    platform::RegistryView view;
    bool is_entry;
    Entry entry;  // a copy taken when opened: removing it from the table does not change it
  };

  // The open key behind `key`, an entry's key or an uninstall key as `entry` says; counts a
  // misuse and answers null when it is not open or of the other kind.
  const OpenKey* find(platform::RegistryKey key, bool entry);
  std::vector<const Entry*> visible(platform::Hive hive, platform::RegistryView view) const;
  static Call make_call(Operation operation, platform::Hive hive, platform::RegistryView view);
  bool record(Call call);  // true when the call is to fail

  std::map<std::uintptr_t, OpenKey> open_;
  std::uintptr_t next_key_ = 100;
  std::size_t misuses_ = 0;
  std::vector<Call> calls_;
};

// An uninstall entry visible in every view, with the three values the discovery reads; the
// publisher is the maker's unless a test says otherwise.
FakeRegistry::Entry uninstall_entry(std::string key, std::string display_name, std::string location,
                                    std::string publisher = "Velmora Software GmbH");

}  // namespace tessaroll::testing
