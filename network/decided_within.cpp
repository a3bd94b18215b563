#include "network/decided_within.h"

#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace tessaroll::network {

namespace {

struct Shared {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<std::string> answer;
};

// What the decision's thread holds: the decision and the state it shares with the caller.
struct Decision {
  std::shared_ptr<Shared> shared;
  std::function<std::string()> decide;
};

void* decide_and_answer(void* started) {
  const std::unique_ptr<Decision> decision(static_cast<Decision*>(started));
  std::string answer;
  try {
    answer = decision->decide();
  } catch (...) {  // a decision that fails means no proxy
  }
  const std::lock_guard<std::mutex> lock(decision->shared->mutex);
  decision->shared->answer = std::move(answer);
  decision->shared->answered.notify_one();
  return nullptr;
}

// Starts `decision` on a thread that is detached from its start. Not std::thread(...).detach():
// MinGW-w64's winpthreads, which std::thread uses on Windows, races when a thread is detached
// after it was started. A thread started just after such a thread has ended then sometimes never
// runs, so its answer would never come (seen under Wine, a few starts in a hundred, with two
// decisions in a row). A thread that is created detached takes no part in that race.
bool start_detached(std::unique_ptr<Decision> decision) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return false;
  }
  pthread_t thread;
  const bool started = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                       pthread_create(&thread, &attributes, decide_and_answer, decision.get()) == 0;
  pthread_attr_destroy(&attributes);
  if (started) {
    static_cast<void>(decision.release());  // the thread owns it now
  }
  return started;
}

}  // namespace

std::optional<std::string> decided_within(std::chrono::milliseconds limit,
                                          std::function<std::string()> decide) {
  const auto shared = std::make_shared<Shared>();
  if (!start_detached(std::make_unique<Decision>(Decision{shared, std::move(decide)}))) {
    return std::nullopt;
  }
  std::unique_lock<std::mutex> lock(shared->mutex);
  if (!shared->answered.wait_for(lock, limit, [&] { return shared->answer.has_value(); })) {
    return std::nullopt;
  }
  return std::move(shared->answer);
}

}  // namespace tessaroll::network
