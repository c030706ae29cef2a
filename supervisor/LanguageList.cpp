#include "supervisor/WelcomeDlg.h"

namespace supervisor {

// The language settings' dialog is not part of the program yet: until it is, the list offers no
// choice and the wizard keeps English.
TLanguagePick ChooseLanguageFromList(const std::string&, QWidget*) { return {}; }

}  // namespace supervisor
