// A decision that may hang (a proxy configuration script that never arrives, a detection that
// waits for the network) must not hold up the start: it runs on a thread of its own, and the
// caller waits for it only so long.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tessaroll::network {

// What `decide` answers, or no value when it has not answered within `limit` (or no thread could
// be started). A decision given up on runs on, detached, and its answer is dropped: its thread
// holds only `decide` and the state it shares with this call, never the caller's objects, so it
// can neither outlive what it uses nor hold up the end of the program.
std::optional<std::string> decided_within(std::chrono::milliseconds limit,
                                          std::function<std::string()> decide);

}  // namespace tessaroll::network
