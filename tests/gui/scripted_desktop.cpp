/*
 * Implements the Desktop interface for tests. Each picker call records its request and answers
 * with the next scripted value, and each box or opened link is only appended to a list. The answer
 * queues must be filled before the code under test asks, because an empty queue throws
 * std::logic_error and so fails the test.
 */
#include "tests/gui/scripted_desktop.h"

#include <stdexcept>

namespace tessaroll::testing {

namespace {

std::optional<QString> next(std::deque<std::optional<QString>>& answers, const char* what) {
  if (answers.empty()) {
    throw std::logic_error(std::string("unexpected ") + what);
  }
  // The answer is copied before pop_front, which destroys the front element.
  std::optional<QString> answer = answers.front();
  answers.pop_front();
  return answer;
}

}  // namespace

std::optional<QString> ScriptedDesktop::choose_folder(QWidget*, const QString& title,
                                                      const QString& initial_folder) {
  folder_requests.push_back({title, initial_folder});
  return next(folder_answers, "folder picker");
}

std::optional<QString> ScriptedDesktop::choose_save_file(QWidget*, const SaveFileRequest& request) {
  save_requests.push_back(request);
  return next(save_answers, "save picker");
}

void ScriptedDesktop::show_information(QWidget*, const QString& title, const QString& text) {
  boxes.push_back({QStringLiteral("information"), title, text});
}

void ScriptedDesktop::show_error(QWidget*, const QString& title, const QString& text) {
  boxes.push_back({QStringLiteral("error"), title, text});
}

void ScriptedDesktop::open_url(const QString& url) {
  opened_urls.push_back(url);
}

}  // namespace tessaroll::testing
