// The start-up sequence up to the event loop: the program's own ID file, the top-level window,
// the update check with its refusal or notice, and the main window with its first listing.
#pragma once

#include <QWidget>
#include <memory>

#include "app/tessaroll_app.h"
#include "platform/clock.h"
#include "update_check/check.h"

namespace tessaroll {

class Desktop;

struct StartedProgram {
  std::unique_ptr<QWidget> root;         // the top-level window
  std::unique_ptr<TessarollApp> window;  // the main window, built on `root`
};

// Runs the start-up. A refused start shows the error box "Update erforderlich" and returns
// nothing: the top-level window is destroyed and no main window is built. Otherwise the main
// window is built (with its first listing) and shown, and then the notice "Update verfügbar" is
// shown over it when there is one. The update check fetches with `fetch`.
StartedProgram start_program(Desktop& desktop, const update_check::Fetch& fetch,
                             const platform::Clock& clock = platform::system_clock());

}  // namespace tessaroll
