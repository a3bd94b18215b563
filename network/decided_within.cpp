#include "network/decided_within.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tessaroll::network {

namespace {

struct Shared {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<std::string> answer;
};

}  // namespace

std::optional<std::string> decided_within(std::chrono::milliseconds limit,
                                          std::function<std::string()> decide) {
  const auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, decide = std::move(decide)] {
      std::string answer;
      try {
        answer = decide();
      } catch (...) {  // a decision that fails means no proxy
      }
      const std::lock_guard<std::mutex> lock(shared->mutex);
      shared->answer = std::move(answer);
      shared->answered.notify_one();
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  std::unique_lock<std::mutex> lock(shared->mutex);
  if (!shared->answered.wait_for(lock, limit, [&] { return shared->answer.has_value(); })) {
    return std::nullopt;
  }
  return std::move(shared->answer);
}

}  // namespace tessaroll::network
