#pragma once
// TExportPreviewForm: "Dravona - Quick Preview", the chosen entries as one document in a style.
// The user switches styles and options, saves the document as a web page or as flat text, mails
// it and prints it on the program's current printer. The window owns its export module; the
// document lives in Buffer (the export HTML followed by one zero byte, which the mail dialog
// reads up to).
//
// The decisions are the plain classes of mainapp/export; the window shows and collects. File
// choices and the replace question go through OnChooseFile and the message presenter, so tests
// drive every command without modal file dialogs.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainapp/export/DocStyles.h"
#include "mainapp/export/ExportModule.h"
#include "platform/core/files/Streams.h"

class QAction;
class QComboBox;
class QMenuBar;
class QPrinter;

namespace platform::ui {
class THTMLView;
}

namespace mainapp {

// The user's files and folders the window works with.
struct TPreviewFolders {
    std::string Journal;      // Journal.DAT, TextField.DAT, Chapter.DAT
    std::string Labels;       // Labels.DAT
    std::string Pictures;     // the pictures the entries show, ending with "/"
    std::string MainIniFile;  // Dravona.ini: [Preview]
    std::string AddressFile;  // the mail dialog's address list
};

// The question of a print with no printer chosen; Yes asks for a PDF file to print to.
inline constexpr const char* SNoPrinterPrintToFile = "No printer is installed. Print to a PDF file instead?";

class TExportPreviewForm : public QDialog {
public:
    // Creates the window and its export module and opens its tables (engine errors propagate).
    // explainer (not owned, may be null) adds symbol explanations under "Show Symbols".
    TExportPreviewForm(TPreviewFolders folders, exporting::ISymbolExplainer* explainer, QWidget* parent = nullptr);
    ~TExportPreviewForm() override;

    // Reads the [Preview] options, keeps stylesFile and loads the styles.
    void Prepare(const std::string& stylesFile);
    // Sorts ids into journal order, lists the printable chapters and builds the document.
    void SetEntries(std::vector<std::int32_t> ids, bool isDream);
    // Builds the document anew into Buffer and shows it.
    void Rebuild();

    void SaveAs1Click();
    void ToFlatText1Click();
    void Email1Click();
    void PrintOptions1Click();
    // Prints the document on the current printer. Printing to a file, or with no printer at all
    // once the user agreed to print to a file, asks for the file first.
    void Print1Click();
    void Exit1Click();
    void ShowSymbols1Click();
    void ShowAnalysis1Click();
    void DocStyles1Click();
    void ChapterPrintConfigClick();
    void StyleComboClick();

    // Asks for a file to write (Save As, To Flat Text, a print to a file): filter as the save
    // dialog takes it, the default suffix (may be empty); the chosen name, or empty when
    // cancelled. The default is the save dialog of platform/ui/dialogs/FileDialogs.h, starting in the
    // last folder saved to or the documents folder, with its own overwrite question off (the
    // window asks its own).
    std::function<std::string(const std::string& filter, const std::string& defaultSuffix)> OnChooseFile;
    // Runs the chapter choice dialog over the module; true when the user changed a mark (the
    // document is then built anew). The default is the chapter print dialog; tests replace it.
    std::function<bool(exporting::TExportModule& module, bool isDream, QWidget* parent)> OnChapterChoice;
    // Runs the document styles dialog on the styles file, showing the named style; true on OK
    // (the dialog then saved the styles). Unset: the styles dialog of this program.
    std::function<bool(const std::string& stylesFile, const std::string& selectName, QWidget* parent)> OnDocStyles;

    // Test hook: the document as built.
    const std::string& BufferText() const { return buffer_; }
    // The buffer as the mail dialog reads it: the document and its final zero byte.
    platform::TMemoryStream& Buffer() noexcept { return mailBuffer_; }
    exporting::TExportModule& Module() noexcept { return *module_; }
    const exporting::TExtDocColors& DocColors() const noexcept { return docColors_; }
    const std::vector<std::int32_t>& EntryIDs() const noexcept { return entryIDs_; }
    platform::ui::THTMLView* HTMLViewer1() const noexcept { return viewer_; }
    QComboBox* StyleCombo() const noexcept { return styleCombo_; }
    QAction* ShowSymbols1() const noexcept { return showSymbols_; }
    QAction* ShowAnalysis1() const noexcept { return showAnalysis_; }
    QAction* AnalysisChapters1() const noexcept { return analysisChapters_; }
    QAction* DiaryChapters1() const noexcept { return diaryChapters_; }
    QAction* Action(const std::string& text) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void BuildMenu(QMenuBar* bar);
    void LoadStyles();
    void ApplyStyle();
    void SaveSettings();
    // Asks about anything standing at the name (a file, or a link, also one that points nowhere);
    // true when it may be written.
    bool MayReplace(const std::string& fileName);
    // Prints the document into target through a new file that takes its place in one step.
    void PrintToFile(QPrinter& printer, const std::string& target);
    // The file to write through OnChooseFile, or the save dialog titled caption with the name
    // proposed; empty when cancelled.
    std::string ChooseFile(const char* caption, const std::string& filter, const std::string& suffix,
                           const std::string& proposedName = {});
    void HotSpotClick(const std::string& url);

    TPreviewFolders folders_;
    std::unique_ptr<exporting::TExportModule> module_;
    std::string stylesFile_;
    std::vector<std::int32_t> entryIDs_;
    std::vector<exporting::TChapterMember> chapters_;
    bool isDream_ = true;
    std::string buffer_;                  // the document shown: export HTML, or its flat text
    platform::TMemoryStream mailBuffer_;  // buffer_ and one zero byte, for the mail dialog
    exporting::TExtDocColors docColors_;
    bool settingsSaved_ = false;

    QComboBox* styleCombo_ = nullptr;
    platform::ui::THTMLView* viewer_ = nullptr;
    QAction* showSymbols_ = nullptr;
    QAction* showAnalysis_ = nullptr;
    QAction* analysisChapters_ = nullptr;
    QAction* diaryChapters_ = nullptr;
    std::vector<QAction*> actions_;
};

}  // namespace mainapp
