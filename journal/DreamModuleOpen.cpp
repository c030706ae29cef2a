// Opening the journal: the table password and the guest login.
//
// While DreamTable opens, the module answers the default session's password request. Each
// answer decides afresh: a text the password checker recognises as the guest password hands
// the stored database password to the session and sets the guest state; any other text is the
// database password itself (and clears a guest state an earlier answer set). The password added
// last is removed before the next one is added, so the same wrong text typed twice still counts
// as a change and the engine asks again instead of giving up. An empty text that is no guest
// login is asked for again at once. Only Cancel ends the open. No password reaches a log, a
// message or the diagnostic output.
#include "engine/base/EngineError.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "journal/shared/UiHooks.h"
#include "platform/db/DataSource.h"

namespace journal {

const char* const SShuttingDown = "Shutting down...";
const char* const SJournalInitError = "Unexpected error during journal table initializion.";
const char* const SDamagedJournal =
    "Dravona can not open the journal because this table is damaged. Please run Repair in Supervisor and start "
    "Dravona again.";
const char* const SPasswordCaption = "Database password";
const char* const SPasswordPrompt = "Please enter your password";

namespace {

void Message(const std::string& text, bool isError = false) {
    if (UiHooks().ShowMessage) UiHooks().ShowMessage(text, isError);
}

// Whether an engine error of the open says that the table's files are damaged (what the
// administration program's repair mends), rather than that a password, a lock, a right or the
// file itself is missing.
bool IsDamage(std::uint16_t code) {
    switch (code >> 8) {
        case 0x22:  // data ending early
        case 0x23:  // corrupt buffers
        case 0x24:  // file header, reading, writing
        case 0x25:  // limits a sound header never passes
        case 0x2F:  // file version
        case 0x30:  // index field types
            return true;
        case 0x27:  // definitions, but not a wrong password or a file in use
            return code != engine::kErrInvalidPassword && code != engine::kErrFileInUse;
        default:
            return false;
    }
}

// The session's password handler for the length of one open; the one before comes back on
// every path.
class TPasswordHandlerScope {
public:
    TPasswordHandlerScope(engine::TStrataSession& session, engine::TStrataPasswordEvent handler)
        : session_(session), previous_(std::move(session.OnPassword)) {
        session_.OnPassword = std::move(handler);
    }
    ~TPasswordHandlerScope() { Remove(); }
    TPasswordHandlerScope(const TPasswordHandlerScope&) = delete;
    TPasswordHandlerScope& operator=(const TPasswordHandlerScope&) = delete;

    void Remove() {
        if (removed_) return;
        removed_ = true;
        session_.OnPassword = std::move(previous_);
    }

private:
    engine::TStrataSession& session_;
    engine::TStrataPasswordEvent previous_;
    bool removed_ = false;
};

}  // namespace

bool TDreamModule::OpenTables(const std::string& journalFolder, const std::string& labelsFolder,
                              const std::string& codesFolder) {
    themeTable_->SetDatabaseName(labelsFolder);
    themeTable_->Open();
    languageTable_->SetDatabaseName(codesFolder);
    languageTable_->Open();

    dreamTable_->SetDatabaseName(journalFolder);
    {
        TPasswordHandlerScope handler(engine::DefaultSession(),
                                      [this](platform::TComponent*, bool& Continue) { SessionPassword(Continue); });
        try {
            dreamTable_->Open();
        } catch (const engine::EStrataEngineError& e) {
            handler.Remove();
            ForgetPassword();
            // A damaged table is named with the engine's error, and the way to mend it.
            if (IsDamage(e.Code())) Message(std::string(e.what()) + "\r\n\r\n" + SDamagedJournal, true);
            else Message(SShuttingDown);
            if (MainWindow() != nullptr) MainWindow()->CloseMainWindow();
            return false;
        } catch (const std::exception&) {
            handler.Remove();
            Message(SJournalInitError);
        }
    }
    // Without the dream view there is no journal to show: start-up ends here too.
    if (!dreamTable_->Active()) {
        ForgetPassword();
        if (MainWindow() != nullptr) MainWindow()->CloseMainWindow();
        return false;
    }
    SetAutoEdit();
    diaryTable_->SetDatabaseName(journalFolder);
    diaryTable_->Open();
    textTable_->SetDatabaseName(journalFolder);
    textTable_->Open();
    if (guest_ && !guestAnnounced_) {
        guestAnnounced_ = true;
        if (MainWindow() != nullptr) MainWindow()->EnterGuestMode();
    }
    return true;
}

// A failed open leaves no password of its answers in the session, and no guest state.
void TDreamModule::ForgetPassword() {
    guest_ = false;
    if (databasePassword_.empty()) return;
    engine::DefaultSession().RemovePassword(databasePassword_);
    databasePassword_.clear();
}

void TDreamModule::SessionPassword(bool& Continue) {
    Continue = false;
    engine::TStrataSession& session = engine::DefaultSession();
    for (;;) {
        std::string typed;
        if (!Services().PasswordQuery || !Services().PasswordQuery(SPasswordCaption, SPasswordPrompt, typed)) return;
        std::optional<std::string> guestPassword;
        if (Services().PasswordChecker != nullptr) guestPassword = Services().PasswordChecker->GuestDatabasePassword(typed);
        std::string password = guestPassword ? std::move(*guestPassword) : std::move(typed);
        // The session adds no empty password, so the engine would give up: ask again.
        if (password.empty()) continue;
        guest_ = guestPassword.has_value();
        if (!databasePassword_.empty()) session.RemovePassword(databasePassword_);
        databasePassword_ = std::move(password);
        session.AddPassword(databasePassword_);
        Continue = true;
        return;
    }
}

}  // namespace journal
