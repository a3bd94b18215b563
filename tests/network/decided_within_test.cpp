#include "network/decided_within.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace tessaroll::network {
namespace {

using namespace std::chrono_literals;

// A decision that answers in time is taken; one that hangs is given up on at the limit, and when
// it answers later, on its own thread, the answer is dropped without touching the caller.
TEST(DecidedWithin, AHangingDecisionIsGivenUpAndItsLateAnswerDropped) {
  EXPECT_EQ(decided_within(60s, [] { return std::string("http://proxy:3128"); }),
            "http://proxy:3128");
  EXPECT_EQ(decided_within(60s, []() -> std::string { throw std::runtime_error("no settings"); }),
            "");

  auto release = std::make_shared<std::promise<void>>();
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> finished_future = finished->get_future();
  const std::weak_ptr<std::promise<void>> decision_alive = finished;
  const std::optional<std::string> answer =
      decided_within(100ms, [hold = release->get_future().share(), finished] {
        hold.wait();
        finished->set_value();
        return std::string("socks5h://late:1080");
      });
  EXPECT_FALSE(answer.has_value());
  release->set_value();
  finished_future.wait();  // the abandoned decision ran to its end
  // Its thread has stored the late answer and let go of the decision before the test process
  // ends: a thread still winding up while the process exits is no part of what is tested here
  // (under Wine such an exit once hung).
  finished.reset();
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (!decision_alive.expired() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(decision_alive.expired());
}

// Decisions taken one after the other each get a thread that runs, while the one before may still
// be ending (on Windows a thread detached after its start once made the next one never run).
TEST(DecidedWithin, EveryDecisionInARowIsTaken) {
  for (int i = 0; i < 200; ++i) {
    const std::string proxy = "http://proxy-" + std::to_string(i) + ":3128";
    ASSERT_EQ(decided_within(60s, [proxy] { return proxy; }), proxy) << "decision " << i;
  }
}

}  // namespace
}  // namespace tessaroll::network
