#pragma once
// The new-user wizard's decisions, apart from its window: which page follows which, what the
// buttons say, when the name lets the user go on, and which language the user has chosen.
//
// The notebook's pages keep their numbers: 0 (the users folder, first run only), 1 (the name),
// 2 (the language) and 5 (finish); pages 3 and 4 are never reached.

#include <string>

namespace supervisor {

inline constexpr int kFolderPage = 0;
inline constexpr int kNamePage = 1;
inline constexpr int kLanguagePage = 2;
inline constexpr int kFinishPage = 5;

inline constexpr const char* kNextCaption = "Next >>";
inline constexpr const char* kChooseFolderText = "Please choose a folder for your dreams before continuing.";
inline constexpr const char* kFinishCaption = "Finish";

class TWelcomeSteps {
public:
    enum class TMove { Stay, Moved, Finished };

    int Page() const { return page_; }
    bool PreviousEnabled() const { return page_ != kFolderPage; }
    const char* NextCaption() const { return page_ == kFinishPage ? kFinishCaption : kNextCaption; }

    // Next from the current page. On the folder page of a first run a blank folder keeps the
    // page (a user's folder would otherwise land in the file system's root); on the name page the
    // name is trimmed and written back first, and an empty or unusable one keeps the page. The
    // user is told why the page stays.
    TMove Next(const std::string& folder, std::string& name);
    // Previous from the current page (nothing on the first).
    void Previous();

    // First run: the folder page's folder is the users folder to be made.
    bool FolderRequired = true;

private:
    int page_ = kFolderPage;
};

// The row the user picked in the language list, or no choice at all.
struct TLanguagePick {
    bool Ok = false;       // the list closed with OK
    int Row = -1;          // the row selected
    std::string Language;  // its text, Windows-1252
    int LanguageID = 0;
};

// The wizard's language: English until the user picks a row after the first; the first row,
// Cancel or no selection leave it as it was.
class TWizardLanguage {
public:
    const std::string& Name() const { return name_; }
    int ID() const { return id_; }
    // True when the pick changed the language.
    bool Apply(const TLanguagePick& pick);

private:
    std::string name_ = "ENGLISH";
    int id_ = 1;
};

}  // namespace supervisor
