#include "app/startup.h"

#include <QString>
#include <QStringList>
#include <system_error>

#include "app/desktop.h"
#include "app/error_text.h"
#include "app/web_addresses.h"
#include "common/version.h"
#include "inventory/id_file.h"
#include "inventory/known_folders.h"
#include "platform/file_error.h"

namespace tessaroll {

namespace {

// Ensures the own ID file. On failure the start goes on, and the returned text tells the user
// which file could not be created and why.
QString ensure_own_id() {
  platform::Path target;
  platform::Path failed_at;
  QString reason;
  try {
    target = platform::join(program_data_folder(), ID_FILE_NAME);
    ensure_own_installation_id();
    return {};
  } catch (const platform::FileError& error) {
    failed_at = error.path();
    reason = german_reason(error);
  } catch (const std::system_error& error) {  // the random source
    reason = german_reason(error);
  }
  const platform::Path& where = target.empty() ? failed_at : target;
  QString text =
      QStringLiteral("Die eigene Installationskennung konnte nicht angelegt werden.\n\n");
  if (!where.empty()) {
    text += QStringLiteral("Datei: %1\n").arg(display_path(where));
  }
  text += QStringLiteral("Grund: %1").arg(reason);
  if (!failed_at.empty() && failed_at != where) {
    text += QStringLiteral(" (%1)").arg(display_path(failed_at));
  }
  text += QStringLiteral("\n\nTessaroll startet trotzdem.");
  return text;
}

// A message box widens to its longest word, so a version of a few hundred digits would push the
// box past the screen: such a word is shown with "…" in place of its middle.
QString shown_in_box(const QString& text) {
  constexpr qsizetype MAX_WORD = 64;
  QStringList words = text.split(QLatin1Char(' '));
  for (QString& word : words) {
    if (word.size() > MAX_WORD) {
      word = word.left(MAX_WORD / 2) + QStringLiteral("…") + word.right(MAX_WORD / 2 - 1);
    }
  }
  return words.join(QLatin1Char(' '));
}

// Without a local app-data folder there is no state file and nothing to check; the own ID file
// has already been reported missing.
update_check::CheckResult check_update(const update_check::Fetch& fetch,
                                       const platform::Clock& clock) {
  platform::Path state_path;
  try {
    state_path = platform::join(program_data_folder(), update_check::STATE_FILE_NAME);
  } catch (const platform::FileError&) {  // no local app-data folder
    return {};
  }
  return update_check::check(VERSION, MANIFEST_URL, state_path, fetch, clock);
}

}  // namespace

StartedProgram start_program(Desktop& desktop, const update_check::Fetch& fetch,
                             const platform::Clock& clock) {
  const QString id_error = ensure_own_id();

  StartedProgram program;
  program.root = std::make_unique<QWidget>();
  if (!id_error.isEmpty()) {
    desktop.show_error(program.root.get(), QStringLiteral("Installationskennung"), id_error);
  }

  const update_check::CheckResult update = check_update(fetch, clock);
  const QString notice = shown_in_box(QString::fromStdString(update.notice));
  if (update.blocked) {
    desktop.show_error(
        program.root.get(), QStringLiteral("Update erforderlich"),
        notice + QStringLiteral(
                     "\nBitte laden Sie die aktuelle Version über die Produktseite herunter."));
    return {};
  }

  program.window = std::make_unique<TessarollApp>(program.root.get(), desktop, clock);
  program.root->show();
  if (!notice.isEmpty()) {
    desktop.show_information(program.root.get(), QStringLiteral("Update verfügbar"),
                             QStringLiteral("Version %1 ist verfügbar. Über „Update und Download“ "
                                            "öffnen Sie die Produktseite.")
                                 .arg(notice));
  }
  return program;
}

}  // namespace tessaroll
