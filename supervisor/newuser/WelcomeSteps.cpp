/*
 * Walks the wizard through pages 0, 1, 2 and 5 and back, and takes over a language pick. Next
 * changes page_ only after the current page's check has passed, and its answer tells the window
 * whether to close.
 */
#include "supervisor/newuser/WelcomeSteps.h"

#include "platform/core/text/SysUtils.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "supervisor/newuser/NewUser.h"

namespace supervisor {

TWelcomeSteps::TMove TWelcomeSteps::Next(const std::string& folder, std::string& name) {
    switch (page_) {
        case kFolderPage:
            if (FolderRequired && platform::Trim(folder).empty()) {
                platform::ui::MessageDlg(kChooseFolderText, platform::ui::TMsgDlgType::mtInformation, platform::ui::mbOK);
                return TMove::Stay;
            }
            page_ = kNamePage;
            return TMove::Moved;
        case kNamePage:
            if (!AcceptUserName(name)) return TMove::Stay;
            page_ = kLanguagePage;
            return TMove::Moved;
        case kLanguagePage:
            page_ = kFinishPage;
            return TMove::Moved;
        default:
            // The finish page: page_ stays, and closing is the caller's part.
            return TMove::Finished;
    }
}

void TWelcomeSteps::Previous() {
    switch (page_) {
        case kNamePage: page_ = kFolderPage; break;
        case kLanguagePage: page_ = kNamePage; break;
        case kFinishPage: page_ = kLanguagePage; break;
        default: break;
    }
}

bool TWizardLanguage::Apply(const TLanguagePick& pick) {
    // Row 0 and -1 (nothing selected) are both refused, and name and ID change together or not at
    // all.
    if (!pick.Ok || pick.Row < 1) return false;
    name_ = pick.Language;
    id_ = pick.LanguageID;
    return true;
}

}  // namespace supervisor
