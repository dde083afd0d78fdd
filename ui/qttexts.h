// Qt's own texts in the window's language: the open dialog and the error
// box are Qt's, and speak Russian through Qt's translation where it is
// installed (qt6-translations-l10n).
#pragma once

namespace kvirlan {

// Installs Qt's Russian texts for the whole application, whatever the
// player's locale: the window speaks Russian. Returns false when Qt's
// translation is not installed; Qt's texts then stay English.
bool InstallQtTexts();

} // namespace kvirlan
