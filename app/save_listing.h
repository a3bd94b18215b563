// The window's export: asks the user for a file through the desktop's save picker, writes the
// listing there as CSV or JSON, and reports through the status line and boxes owned by `parent`.
//
// The file is replaced in one step (temporary file in the same folder, then renamed over the
// target), so a failed save never leaves a half-written file and never harms the file it was
// to replace. A failure is told in a German error box; the status line then keeps its text.
#pragma once

#include <string_view>
#include <vector>

#include "app/observable_text.h"
#include "inventory/installation_id_row.h"
#include "platform/clock.h"

class QWidget;

namespace tessaroll {

class Desktop;

// `kind` "csv" writes CSV, any other kind JSON. The offered name takes its stamp from `clock`
// when this is called, the JSON "created_at" when the file is written.
void save_listing(QWidget* parent, Desktop& desktop, const platform::Clock& clock,
                  const std::vector<InstallationIdRow>& rows, std::string_view kind,
                  ObservableText& status);

}  // namespace tessaroll
