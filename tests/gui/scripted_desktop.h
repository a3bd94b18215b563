// A Desktop whose pickers answer from a script and whose boxes and links are only recorded.
#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "app/desktop.h"

namespace tessaroll::testing {

class ScriptedDesktop final : public Desktop {
 public:
  struct Box {
    QString kind;  // "information" or "error"
    QString title;
    QString text;
  };
  struct FolderRequest {
    QString title;
    QString initial_folder;
  };

  // Answers for the next pickers, in order; no value means "cancelled".
  std::deque<std::optional<QString>> folder_answers;
  std::deque<std::optional<QString>> save_answers;

  std::vector<FolderRequest> folder_requests;
  std::vector<SaveFileRequest> save_requests;
  std::vector<Box> boxes;
  std::vector<QString> opened_urls;

  std::optional<QString> choose_folder(QWidget* parent, const QString& title,
                                       const QString& initial_folder) override;
  std::optional<QString> choose_save_file(QWidget* parent, const SaveFileRequest& request) override;
  void show_information(QWidget* parent, const QString& title, const QString& text) override;
  void show_error(QWidget* parent, const QString& title, const QString& text) override;
  void open_url(const QString& url) override;
};

}  // namespace tessaroll::testing
