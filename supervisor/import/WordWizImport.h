#pragma once
// TWordWizImport: the import itself behind the wizard (TWordWizSteps), over the reader
// (TReadModule) and the writer (TWord2Drav3Mod). The wizard's window and its headless decisions
// (TWordWizard) both go through it, so a document is read, previewed and stored one way.
//
// "^p" (or "^P") in the token and terminators stands for the document's line break: CR LF when
// the document holds one, else LF. A UTF-8 document is searched with the token and terminators in
// UTF-8 and its parts are converted when stored (TWord2Drav3Mod); a UTF-16 document is refused.

#include "supervisor/import/ReadModule.h"
#include "supervisor/import/Word2Drav3Mod.h"
#include "supervisor/import/WordWizSteps.h"

#include <memory>
#include <string>
#include <vector>

namespace supervisor {

class TWordWizImport : public TWordWizSteps {
public:
    TWordWizImport();
    ~TWordWizImport() override;

    // The refusal of a UTF-16 document, naming it.
    static std::string DocumentIsUtf16Message(const std::string& FileName);
    // S with every "^p", then every "^P", replaced by LineBreak.
    static std::string ConvertLineBreaks(const std::string& S, const std::string& LineBreak);

    // A new writer (a previous one goes) on JournalFolder; the languages (without the placeholder
    // of ID 0) and the analysis chapters.
    void Prepare(const std::string& JournalFolder, const std::string& CodesFolder, std::vector<TChoiceItem>& Languages,
                 std::vector<TChoiceItem>& Chapters);
    void Prepare(const std::string& JournalFolder, const std::string& CodesFolder, platform::TStrings& Languages,
                 platform::TStrings& Chapters) override;
    // Cleans the document's blank lines (a changed document is saved with a ".bak" copy) and finds
    // its dreams. Raises platform::Exception DocumentIsUtf16Message for a UTF-16 document and the
    // file's error naming it when it cannot be read; false for an empty Token.
    bool OpenDocument(const std::string& FileName, const std::string& Token) override;
    int DreamCount() override { return reader_->DreamCount(); }
    void ApplySettings(const std::vector<TWizardRow>& Rows, const std::string& DateFormat) override;
    TReadModule& Reader() override { return *reader_; }
    // Description and notes in their stored form; time, title and the date's text as the plain
    // text they are stored as, escaped for the page.
    std::string PartToHTML(std::uint8_t PartID, const std::string& Text) override;
    // Locks the journal table, then the entry-text table, stores every dream whose date reads and
    // releases the locks in reverse order (also when a write fails; dreams written stay).
    std::vector<TSkippedDream> ImportDreams(int LanguageID, int NotesChapterID,
                                            const std::function<void(int Done)>& Progress) override;

    // The token or a terminator as the loaded document spells it.
    std::string DocumentForm(const std::string& Typed) const;
    // The writer; nullptr before Prepare.
    TWord2Drav3Mod* Writer() { return writer_.get(); }
    bool Prepared() const { return writer_ != nullptr; }

private:
    std::unique_ptr<TReadModule> reader_;
    std::unique_ptr<TWord2Drav3Mod> writer_;
};

}  // namespace supervisor
