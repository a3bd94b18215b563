// The fetch blocks the thread it runs on, and the test servers answer on the test's own thread,
// served by its event loop: `work` runs on a thread of its own while this one serves.
#pragma once

#include <QEventLoop>
#include <QMetaObject>
#include <optional>
#include <thread>
#include <utility>

namespace tessaroll::testing {

template <typename Work>
auto while_serving(Work work) {
  QEventLoop loop;
  std::optional<decltype(work())> result;
  std::thread worker([&] {
    result.emplace(work());
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  return std::move(*result);
}

}  // namespace tessaroll::testing
