// The toolkit's own texts that the user can meet (the pickers' labels and buttons, the question
// before a file is replaced, the standard buttons of message boxes) in German, like the rest of
// the program.
#pragma once

#include <QStringList>

namespace tessaroll {

// Where the toolkit's German translations are looked for, in order: the folder "translations"
// next to the program (where the Windows package ships them), then the toolkit's own folder.
QStringList toolkit_translation_folders();

// Installs the first "qtbase_de.qm" of `folders` that loads. False when none does; the
// toolkit's texts then stay as they are.
bool install_toolkit_translations(const QStringList& folders = toolkit_translation_folders());

}  // namespace tessaroll
