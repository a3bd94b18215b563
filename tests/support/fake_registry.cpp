/*
 * Implements the fake registry over a table of entries and a map of open keys. Hive handles are
 * fixed at 1 and 2 and opened keys are numbered from 100, so the two never collide. Every
 * operation first records a Call, which the fail hook may turn into a failure. The uninstall key
 * lists the entries visible in its hive and view, and an entry key answers values from a copy
 * taken when it was opened.
 */
#include "tests/support/fake_registry.h"

#include <algorithm>

namespace tessaroll::testing {

using platform::Hive;
using platform::RegistryKey;
using platform::RegistryView;

RegistryKey FakeRegistry::hive(Hive hive) const {
  return RegistryKey{hive == Hive::CurrentUser ? 1U : 2U};
}

const FakeRegistry::OpenKey* FakeRegistry::find(RegistryKey key, bool entry) {
  const auto it = open_.find(key.value);
  // A hive handle is never in open_, so using one here also counts as a misuse.
  if (it == open_.end() || it->second.is_entry != entry) {
    ++misuses_;
    return nullptr;
  }
  return &it->second;
}

std::vector<const FakeRegistry::Entry*> FakeRegistry::visible(Hive hive, RegistryView view) const {
  std::vector<const Entry*> found;
  for (const Entry& entry : entries) {
    if (entry.hive == hive && std::ranges::find(entry.views, view) != entry.views.end()) {
      found.push_back(&entry);
    }
  }
  return found;
}

FakeRegistry::Call FakeRegistry::make_call(Operation operation, Hive hive, RegistryView view) {
  Call call;
  call.operation = operation;
  call.hive = hive;
  call.view = view;
  return call;
}

bool FakeRegistry::record(Call call) {
  calls_.push_back(std::move(call));
  // The call is stored before fail sees it, so failed calls also appear in calls().
  return fail && fail(calls_.back());
}

std::optional<RegistryKey> FakeRegistry::open(RegistryKey parent, std::string_view path,
                                              RegistryView view) {
  for (const Hive h : {Hive::CurrentUser, Hive::LocalMachine}) {
    if (parent == hive(h)) {
      Call call = make_call(Operation::Open, h, view);
      call.open_view = view;
      call.key = path;
      // Any path other than exactly the uninstall key fails without counting a misuse, as a
      // missing key would.
      if (record(std::move(call)) || path != UNINSTALL_KEY) {
        return std::nullopt;
      }
      const RegistryKey key{next_key_++};
      open_.emplace(key.value, OpenKey{h, view, false, {}});
      return key;
    }
  }
  const OpenKey* uninstall_key = find(parent, false);
  if (uninstall_key == nullptr) {
    return std::nullopt;
  }
  const Hive h = uninstall_key->hive;
  const RegistryView key_view = uninstall_key->view;
  Call call = make_call(Operation::Open, h, key_view);
  call.open_view = view;
  call.key = path;
  if (record(std::move(call))) {
    return std::nullopt;
  }
  // Visibility follows the uninstall key's hive and view, not the view passed to this open; with
  // two entries of the same name, the first in table order opens.
  for (const Entry* entry : visible(h, key_view)) {
    if (entry->key_name == path) {
      const RegistryKey key{next_key_++};
      open_.emplace(key.value, OpenKey{h, key_view, true, *entry});
      return key;
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> FakeRegistry::subkey_count(RegistryKey key) {
  const OpenKey* open = find(key, false);
  if (open == nullptr) {
    return std::nullopt;
  }
  const Hive h = open->hive;
  const RegistryView view = open->view;
  if (record(make_call(Operation::SubkeyCount, h, view))) {
    return std::nullopt;
  }
  // The count is taken before after_subkey_count runs, so a change it makes to the table shows
  // only in later subkey_name calls.
  const auto count = static_cast<std::uint32_t>(visible(h, view).size());
  if (after_subkey_count) {
    after_subkey_count();
  }
  return count;
}

std::optional<std::string> FakeRegistry::subkey_name(RegistryKey key, std::uint32_t index) {
  const OpenKey* open = find(key, false);
  if (open == nullptr) {
    return std::nullopt;
  }
  const Hive h = open->hive;
  const RegistryView view = open->view;
  Call call = make_call(Operation::SubkeyName, h, view);
  call.index = index;
  if (record(std::move(call))) {
    return std::nullopt;
  }
  // Recomputed on each call, so indexes refer to the table as it is now.
  const std::vector<const Entry*> found = visible(h, view);
  if (index >= found.size()) {
    return std::nullopt;  // as ERROR_NO_MORE_ITEMS
  }
  return found[index]->key_name;
}

std::optional<std::string> FakeRegistry::string_value(RegistryKey key, std::string_view name) {
  const OpenKey* open = find(key, true);
  if (open == nullptr) {
    return std::nullopt;
  }
  Call call = make_call(Operation::StringValue, open->hive, open->view);
  call.key = open->entry.key_name;
  call.value = name;
  if (record(std::move(call))) {
    return std::nullopt;
  }
  // A missing value answers nullopt without counting a misuse.
  const auto it = open->entry.values.find(std::string(name));
  if (it == open->entry.values.end()) {
    return std::nullopt;
  }
  return it->second;
}

void FakeRegistry::close(RegistryKey key) {
  // Closing a key twice, or closing a hive handle, counts a misuse.
  if (open_.erase(key.value) == 0) {
    ++misuses_;
  }
}

FakeRegistry::Entry uninstall_entry(std::string key, std::string display_name, std::string location,
                                    std::string publisher) {
  // Hive and views keep Entry's defaults: the current user, in all three views.
  FakeRegistry::Entry e;
  e.key_name = std::move(key);
  e.values["DisplayName"] = std::move(display_name);
  e.values["Publisher"] = std::move(publisher);
  e.values["InstallLocation"] = std::move(location);
  return e;
}

}  // namespace tessaroll::testing
