// Qt's own texts in Russian: the standard buttons, file, print and preview
// dialogs speak the language of the rest of the program.
#pragma once

namespace mirvex::ui {

// Loads Qt's Russian translations (Debian's qt6-translations-l10n) into the
// running application once; false when they cannot be found, in which case
// Qt's own texts stay English but the program's own texts are unaffected.
bool InstallRussianTranslations();

}  // namespace mirvex::ui
