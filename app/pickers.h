// The system's folder and save pickers, one implementation per system: the shell's own dialogs
// on Windows (which keep no history of this program's), Qt's dialogs elsewhere.
#pragma once

#include <QString>
#include <optional>

#include "app/desktop.h"

class QWidget;

namespace tessaroll {

// The picked folder, or no value when the user cancelled.
std::optional<QString> pick_folder(QWidget* parent, const QString& title,
                                   const QString& initial_folder);

// The chosen file, or no value when the user cancelled. The picker asks before an existing file
// is replaced.
std::optional<QString> pick_save_file(QWidget* parent, const SaveFileRequest& request);

}  // namespace tessaroll
