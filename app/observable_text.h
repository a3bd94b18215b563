// A text bound to the widget that shows it: setting the text updates the widget at once.
#pragma once

#include <QString>
#include <functional>
#include <utility>

namespace tessaroll {

class ObservableText {
 public:
  explicit ObservableText(QString initial) : text_(std::move(initial)) {}

  const QString& get() const noexcept { return text_; }

  void set(QString text) {
    text_ = std::move(text);
    if (show_) {
      show_(text_);
    }
  }

  // Binds the widget's setter and shows the current text in it.
  void bind(std::function<void(const QString&)> show) {
    show_ = std::move(show);
    show_(text_);
  }

 private:
  QString text_;
  std::function<void(const QString&)> show_;
};

}  // namespace tessaroll
