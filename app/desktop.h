// What the window asks of the desktop: pickers, message boxes and link handlers. Tests answer
// through a scripted implementation, so no test ever blocks on a modal box.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace tessaroll {

struct SaveFileRequest {
  QString title;
  QString default_suffix;  // without the dot, e.g. "csv"
  QString initial_name;
  QString filter;  // one file-type entry, e.g. "CSV-Datei (*.csv)"
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // The picked folder, or no value when the user cancelled.
  virtual std::optional<QString> choose_folder(QWidget* parent, const QString& title,
                                               const QString& initial_folder) = 0;
  // The chosen file, or no value when the user cancelled. The picker confirms replacing an
  // existing file itself.
  virtual std::optional<QString> choose_save_file(QWidget* parent,
                                                  const SaveFileRequest& request) = 0;
  virtual void show_information(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void show_error(QWidget* parent, const QString& title, const QString& text) = 0;
  // Hands a web or mail link to the system; the outcome is not looked at.
  virtual void open_url(const QString& url) = 0;
};

// The real desktop: the system's pickers (app/pickers.h), Qt's message boxes, QDesktopServices
// for links.
class QtDesktop final : public Desktop {
 public:
  std::optional<QString> choose_folder(QWidget* parent, const QString& title,
                                       const QString& initial_folder) override;
  std::optional<QString> choose_save_file(QWidget* parent, const SaveFileRequest& request) override;
  void show_information(QWidget* parent, const QString& title, const QString& text) override;
  void show_error(QWidget* parent, const QString& title, const QString& text) override;
  void open_url(const QString& url) override;
};

}  // namespace tessaroll
