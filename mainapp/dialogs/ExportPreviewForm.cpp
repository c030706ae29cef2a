/*
 * Shows journal entries as an HTML document and passes that document on to files, mail and the
 * printer. SetEntries loads the IDs and chapters, and Rebuild lets the export module write them
 * into buffer_. The viewer, the mail buffer, the saved page and the flat text are made from
 * buffer_, while printing goes through the viewer. Prepare belongs before SetEntries, because
 * Rebuild reads the check marks that Prepare restores. Styles affect just the viewer's defaults,
 * and closing the window stores the options and the active style.
 */
#include "mainapp/dialogs/ExportPreviewForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QVBoxLayout>

#include "journal/ProgramStart.h"
#include "mainapp/dialogs/ChapterPrintDlg.h"
#include "mainapp/dialogs/DocStylesDlg.h"
#include "mainapp/dialogs/MailDlg.h"
#include "mainapp/export/FlatText.h"
#include "mainapp/export/PreviewLogic.h"
#include "platform/core/CodePage.h"
#include "platform/core/files/FileReplacement.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/CurrentPrinter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/WaitCursor.h"
#include "platform/ui/dialogs/FileDialogs.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/html/HTMLView.h"
#include "platform/ui/program/Application.h"

namespace mainapp {

namespace {

// Red is in the lowest byte, then green, then blue: 0x00FF8000 gives red 0, green 128 and blue
// 255. The top byte is dropped.
QColor ToQColor(platform::TColor color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// What the print asks for when it prints to a file.
const char* const kPrintFileFilter = "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*";

}  // namespace

TExportPreviewForm::TExportPreviewForm(TPreviewFolders folders, exporting::ISymbolExplainer* explainer,
                                       QWidget* parent)
    : QDialog(parent), folders_(std::move(folders)), module_(std::make_unique<exporting::TExportModule>()) {
    setWindowTitle("Dravona - Quick Preview");
    setObjectName("ExportPreviewForm");
    resize(760, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    auto* top = new QWidget(this);
    top->setObjectName("TopPanel");
    auto* topLayout = new QHBoxLayout(top);
    topLayout->addWidget(new QLabel("Active Style:", top));
    styleCombo_ = new QComboBox(top);
    styleCombo_->setObjectName("StyleCombo");
    styleCombo_->setEditable(false);
    styleCombo_->setMinimumWidth(200);
    topLayout->addWidget(styleCombo_);
    topLayout->addStretch(1);
    layout->addWidget(top);
    viewer_ = new platform::ui::THTMLView(this);
    viewer_->setObjectName("HTMLViewer1");
    viewer_->SetDefaultFontName("Times New Roman");
    viewer_->SetPreFontName("Courier New");
    viewer_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    viewer_->OnHotSpotClick = [this](const std::string& url) { HotSpotClick(url); };
    layout->addWidget(viewer_, 1);
    BuildMenu(bar);
    // The activated signal comes from a choice by the user, not from code, so filling the combo in
    // LoadStyles does not apply styles halfway.
    connect(styleCombo_, QOverload<int>::of(&QComboBox::activated), this,
            platform::ui::Guarded([this] { StyleComboClick(); }));

    // The chapter choice: every member of the chapter with its printable mark; OK stores the
    // marks through the export module.
    OnChapterChoice = [](exporting::TExportModule& module, bool isDream, QWidget* owner) {
        TChapterPrintDlg dialog(owner);
        std::int32_t section = 0, chapter = 0;
        std::vector<journal::TCustomSerialDBControl::TItem> items;
        for (const exporting::TChapterChoice& choice : module.LoadChapterChoice(isDream, section, chapter))
            items.push_back({choice.Member, choice.Data});
        dialog.LoadItems(items, section, chapter);
        // The module is captured by reference, which holds because the dialog lives only within
        // this call and exec returns before it ends.
        dialog.OnSetChapterPrint = [&module](std::int32_t memberID, bool printable) {
            module.SetChapterPrint(memberID, printable);
        };
        dialog.exec();
        // The answer comes from the configuration and not from exec's result. True makes
        // ChapterPrintConfigClick load the chapters again and rebuild the document.
        return dialog.Config().Changed();
    };
    module_->SetSymbolExplainer(explainer);
    module_->OpenTables(folders_.Journal, folders_.Labels);
    // Rebuild puts the same single byte at the end of the mail buffer, after a failed export too,
    // so the buffer has this ending even before the first document.
    mailBuffer_.WriteBuffer("", 1);
}

TExportPreviewForm::~TExportPreviewForm() = default;

// Creates the menus and connects each entry to a member function. Every action also goes into
// actions_, where Action looks it up.
void TExportPreviewForm::BuildMenu(QMenuBar* bar) {
    auto add = [this](QMenu* menu, const char* text, const char* shortcut, void (TExportPreviewForm::*handler)()) {
        QAction* action = menu->addAction(text);
        if (shortcut != nullptr) action->setShortcut(QKeySequence(shortcut));
        // The form and the member pointer are captured by value, as the connection outlasts this
        // function and its local variables.
        connect(action, &QAction::triggered, this, platform::ui::Guarded([this, handler] { (this->*handler)(); }));
        actions_.push_back(action);
        return action;
    };
    QMenu* file = bar->addMenu("&File");
    add(file, "&Save As...", "Ctrl+S", &TExportPreviewForm::SaveAs1Click);
    add(file, "To Flat &Text...", nullptr, &TExportPreviewForm::ToFlatText1Click);
    file->addSeparator();
    add(file, "&Email...", nullptr, &TExportPreviewForm::Email1Click);
    file->addSeparator();
    add(file, "Printer Set&up", nullptr, &TExportPreviewForm::PrintOptions1Click);
    add(file, "&Print", "Ctrl+P", &TExportPreviewForm::Print1Click);
    file->addSeparator();
    add(file, "E&xit", "Ctrl+Q", &TExportPreviewForm::Exit1Click);
    QMenu* options = bar->addMenu("&Options");
    showSymbols_ = add(options, "Show Sy&mbols", nullptr, &TExportPreviewForm::ShowSymbols1Click);
    showSymbols_->setCheckable(true);
    showAnalysis_ = add(options, "Show Ana&lysis", nullptr, &TExportPreviewForm::ShowAnalysis1Click);
    showAnalysis_->setCheckable(true);
    options->addSeparator();
    // Both chapter entries run the same handler, which goes by isDream_. SetEntries enables at
    // most one of them, so the entry clicked agrees with the entries shown.
    analysisChapters_ = add(options, "&Analysis Chapters...", nullptr, &TExportPreviewForm::ChapterPrintConfigClick);
    diaryChapters_ = add(options, "&Diary Chapters...", nullptr, &TExportPreviewForm::ChapterPrintConfigClick);
    options->addSeparator();
    add(options, "Document &Styles...", nullptr, &TExportPreviewForm::DocStyles1Click);
    // A checkable action toggles itself before its handler runs; the handlers rebuild only.
}

// Compares the whole text as given in BuildMenu, with ampersands and dots: "&Print" finds an
// action, "Print" does not. Returns nullptr when nothing matches.
QAction* TExportPreviewForm::Action(const std::string& text) const {
    for (QAction* action : actions_)
        if (action->text().toStdString() == text) return action;
    return nullptr;
}

void TExportPreviewForm::Prepare(const std::string& stylesFile) {
    exporting::TPreviewOptions options;
    {
        platform::TIniFile ini(folders_.MainIniFile);
        options.Read(ini);
    }
    // Setting the mark from code does not emit triggered, so no Rebuild runs here, before there
    // are entries to show.
    showSymbols_->setChecked(options.ShowSymbols);
    showAnalysis_->setChecked(options.ShowAnalysis);
    stylesFile_ = stylesFile;
    // LoadStyles reads from stylesFile_, which therefore has to be set first.
    LoadStyles();
}

void TExportPreviewForm::LoadStyles() {
    styleCombo_->clear();
    platform::TIniFile ini(stylesFile_);
    for (const std::string& name : exporting::ReadStyleNames(ini))
        styleCombo_->addItem(platform::ui::ToQString(name));
    const int index = exporting::ActiveStyleIndex(ini, styleCombo_->count());
    // With a negative index the combo stays on its first style, which Qt selects when an item is
    // added to an empty combo box.
    if (index >= 0) styleCombo_->setCurrentIndex(index);
    // Neither filling the combo nor setting its index emits activated, so the style has to be
    // applied explicitly.
    ApplyStyle();
}

void TExportPreviewForm::ApplyStyle() {
    // Without any style the viewer keeps the defaults it has.
    if (styleCombo_->currentIndex() < 0) return;
    {
        platform::TIniFile ini(stylesFile_);
        docColors_.Read(ini, platform::ui::FromQString(styleCombo_->currentText()));
    }
    const exporting::TStyleValues values = exporting::StyleValuesOf(docColors_);
    viewer_->SetDefaultFontName(values.FontName);
    viewer_->SetDefaultFontSize(values.FontSize);
    viewer_->SetDefaultBackground(ToQColor(values.Background));
    viewer_->SetDefaultFontColor(ToQColor(values.Text));
    viewer_->SetLinkColor(ToQColor(values.Link));
}

void TExportPreviewForm::SetEntries(std::vector<std::int32_t> ids, bool isDream) {
    // The IDs are sorted in place, so this comes before they are moved into entryIDs_.
    module_->SortByRecordNumber(ids);
    chapters_ = module_->LoadChapters(isDream);
    entryIDs_ = std::move(ids);
    isDream_ = isDream;
    // Symbols and analysis can be switched for dreams only; for other entries Rebuild passes the
    // chapters whatever the analysis mark says.
    showSymbols_->setEnabled(isDream);
    showAnalysis_->setEnabled(isDream);
    analysisChapters_->setEnabled(isDream && OnChapterChoice != nullptr);
    diaryChapters_->setEnabled(!isDream && OnChapterChoice != nullptr);
    // Comes last because it reads the IDs, the chapters and isDream_ set above.
    Rebuild();
}

void TExportPreviewForm::Rebuild() {
    platform::ui::TWaitCursor hourglass;
    // The old document is dropped before the export starts, so after a failure neither saving nor
    // mailing can pick up the previous one.
    buffer_.clear();
    mailBuffer_.SetSize(0);
    // The condition groups as (analysis checked or not a dream). Dreams with the mark off get no
    // chapters; dreams with it on, and all other entries, get chapters_.
    const std::vector<exporting::TChapterMember>* chapters =
        showAnalysis_->isChecked() || !isDream_ ? &chapters_ : nullptr;
    platform::TStringStream out("");
    try {
        module_->WriteEntries(entryIDs_, chapters, isDream_, showSymbols_->isChecked(), out);
    } catch (...) {
        // A failed export leaves an empty view and a mail buffer with just its closing byte. The
        // exception then goes on to the caller.
        mailBuffer_.WriteBuffer("", 1);
        viewer_->LoadFromString("", folders_.Pictures);
        throw;
    }
    buffer_ = out.DataString();
    // The viewer gets a version prepared for display, while buffer_ keeps the exported text for
    // saving, flat text and mail.
    viewer_->LoadFromString(exporting::ShownDocument(buffer_), folders_.Pictures);
    if (!buffer_.empty()) mailBuffer_.WriteBuffer(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
    mailBuffer_.WriteBuffer("", 1);
}

bool TExportPreviewForm::MayReplace(const std::string& fileName) {
    // Whatever stands at the name is asked about, a link that points nowhere too.
    if (!platform::NameTaken(fileName)) return true;
    // Only Yes allows the replacement; No, Cancel and closing the question all count as a refusal.
    return platform::ui::MessageDlg(platform::Format("The file %s already exists. Replace it?", {fileName}),
                                    platform::ui::TMsgDlgType::mtConfirmation, platform::ui::mbYesNoCancel,
                                    this) == platform::ui::mrYes;
}

std::string TExportPreviewForm::ChooseFile(const char* caption, const std::string& filter, const std::string& suffix,
                                           const std::string& proposedName) {
    // A callback, when set, takes the place of the file dialog and gets just the filter and the
    // suffix. From either source an empty name means that nothing was chosen.
    if (OnChooseFile) return OnChooseFile(filter, suffix);
    // The main window's Print prints without showing this window: the question shows over that.
    QWidget* parent = isVisible() ? this : parentWidget();
    return platform::ui::FromQString(platform::ui::AskSaveFileName(parent, caption, filter, platform::ui::ToQString(suffix),
                                                                   platform::ui::ToQString(proposedName)));
}

void TExportPreviewForm::SaveAs1Click() {
    const std::string chosen = ChooseFile("Save As", "Webpages (*.html)|*.html|All Files (*.*)|*.*", "");
    if (chosen.empty()) return;
    // The final name is worked out before the question, so the user is asked about the very file
    // that will be written.
    const std::string target = exporting::WebPageName(chosen);
    if (!MayReplace(target)) return;
    platform::ui::TWaitCursor hourglass;
    exporting::WriteFileSafely(target, exporting::WebPageOf(buffer_, folders_.Pictures));
}

void TExportPreviewForm::ToFlatText1Click() {
    const std::string chosen = ChooseFile("Save As", "Text Files (*.txt)|*.txt|All Files (*.*)|*.*", "txt");
    // The empty name is tested first, so a cancelled choice never leads to a question about
    // replacing.
    if (chosen.empty() || !MayReplace(chosen)) return;
    platform::ui::TWaitCursor hourglass;
    exporting::WriteFileSafely(chosen, exporting::FlatTextOf(buffer_));
}

void TExportPreviewForm::Email1Click() {
    TMailDlg dialog(folders_.AddressFile, folders_.MainIniFile, this);
    // The dialog gets a pointer to the form's buffer, not a text of its own. The buffer is a
    // member and the dialog is local and modal, so the pointer stays valid while it is used.
    dialog.SetBody(&mailBuffer_, true);
    dialog.exec();
}

void TExportPreviewForm::PrintOptions1Click() { platform::ui::ShowPrinterSetup(this); }

void TExportPreviewForm::Print1Click() {
    QPrinter& printer = platform::ui::CurrentPrinter();
    const bool toFile = platform::ui::PrintFileToAsk();
    // The question comes up only when no printer is chosen and printing to a file is not already
    // set. Yes goes on to the file branch below; any other answer ends the print.
    if (!toFile && !platform::ui::PrinterChosen(printer)) {
        // No printer: a file instead, when the user agrees, since the main window's Print has
        // no Printer Setup at hand to choose one.
        if (platform::ui::MessageDlg(SNoPrinterPrintToFile, platform::ui::TMsgDlgType::mtConfirmation,
                                     platform::ui::mbYes | platform::ui::mbNo, this) != platform::ui::mrYes)
            return;
    }
    // Reached with file printing set, or without a printer after a Yes. With a chosen printer and
    // no file printing this branch is skipped and the viewer prints directly.
    if (!platform::ui::PrinterChosen(printer) || toFile) {
        // Printing to a file: the file is asked for each time, the last one proposed, and an
        // existing one replaced only when the user says so.
        const std::string proposed = platform::ui::FromQString(QFileInfo(printer.outputFileName()).fileName());
        const std::string chosen = ChooseFile("Print to File", kPrintFileFilter, "pdf", proposed);
        if (chosen.empty() || !MayReplace(chosen)) return;
        // The chosen name has to be set before PrintToFile, which reads it from the printer and
        // puts it back after printing.
        platform::ui::UsePrintToFile(platform::ui::ToQString(chosen));
        PrintToFile(printer, chosen);
        return;
    }
    platform::ui::TWaitCursor hourglass;
    std::string error;
    if (!viewer_->Print(printer, 1, 999, error)) platform::ui::ShowMessage(error, this);
}

void TExportPreviewForm::PrintToFile(QPrinter& printer, const std::string& target) {
    platform::ui::TWaitCursor hourglass;
    std::string error;
    // The printer writes a new file beside the target, which then takes the target's place as a
    // saved page does: a link at the name is replaced, never written through, and a failed print
    // leaves the old file.
    exporting::ReplaceFileSafely(target, [&](platform::TFileReplacement& file) {
        // The printer object is shared and is pointed at the temporary file just for this job.
        // Both ways out restore the name, since Print1Click proposes the printer's file name next
        // time and would otherwise offer the temporary one.
        const QString asked = printer.outputFileName();
        printer.setOutputFileName(QString::fromStdString(file.TemporaryPath()));
        bool printed = false;
        try {
            printed = viewer_->Print(printer, 1, 999, error);
        } catch (...) {
            printer.setOutputFileName(asked);
            throw;
        }
        printer.setOutputFileName(asked);
        return printed;
    });
    // The message waits until the replacement is finished, so no temporary file is held open
    // behind a modal box.
    if (!error.empty()) platform::ui::ShowMessage(error, this);
}

void TExportPreviewForm::Exit1Click() { close(); }

void TExportPreviewForm::ShowSymbols1Click() { Rebuild(); }

void TExportPreviewForm::ShowAnalysis1Click() { Rebuild(); }

void TExportPreviewForm::DocStyles1Click() {
    // With no style in the combo an empty name is passed on.
    const std::string name =
        styleCombo_->currentIndex() >= 0 ? platform::ui::FromQString(styleCombo_->currentText()) : std::string();
    bool saved = false;
    if (OnDocStyles) {
        saved = OnDocStyles(stylesFile_, name, this);
    } else {
        TDocStylesDlg dialog(this);
        dialog.LoadStyles(stylesFile_, name);
        if (dialog.exec() == QDialog::Accepted) {
            dialog.SaveStyles(stylesFile_);
            saved = true;
        }
    }
    // A cancelled dialog has written nothing, so the combo and the active style need no reload.
    if (saved) LoadStyles();
}

void TExportPreviewForm::ChapterPrintConfigClick() {
    if (!OnChapterChoice) return;
    if (OnChapterChoice(*module_, isDream_, this)) {
        // chapters_ was loaded with the earlier marks, so it is read again before the document is
        // rebuilt from it.
        chapters_ = module_->LoadChapters(isDream_);
        Rebuild();
    }
}

void TExportPreviewForm::StyleComboClick() {
    ApplyStyle();
    // WriteEntries is given no style, so the entries need no new export; the viewer only has to
    // lay out its document with the new defaults.
    viewer_->Reload();
}

void TExportPreviewForm::HotSpotClick(const std::string& url) {
    const std::string file = viewer_->ExpandLink(url);
    // A link that does not lead to an existing file does nothing.
    if (!file.empty() && platform::FileExists(file)) journal::ShellOpen(file);
}

void TExportPreviewForm::SaveSettings() {
    if (settingsSaved_) return;
    // Closing the window can come here twice: closeEvent saves, then QDialog::closeEvent calls
    // reject, which ends in done. The flag is set before writing, so a failed write is reported
    // once and not tried again by the second call.
    settingsSaved_ = true;
    {
        platform::TIniFile ini(folders_.MainIniFile);
        exporting::TPreviewOptions{showSymbols_->isChecked(), showAnalysis_->isChecked()}.Write(ini);
    }
    // The styles file is unknown until Prepare has run; the two options above are written in
    // either case.
    if (stylesFile_.empty()) return;
    platform::TIniFile styles(stylesFile_);
    // The style is stored by its position in the combo, so an empty combo stores -1.
    styles.WriteInteger(exporting::kActiveStyles, "No", styleCombo_->currentIndex());
}

void TExportPreviewForm::closeEvent(QCloseEvent* event) {
    // A failed save is shown and goes no further: the window still closes, and no exception passes
    // through Qt's event handling.
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        platform::ui::TApplication::ShowException(e);
    }
    QDialog::closeEvent(event);
}

void TExportPreviewForm::done(int result) {
    // Needed besides closeEvent because accept and reject, Escape for example, end in done without
    // a close event.
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        platform::ui::TApplication::ShowException(e);
    }
    QDialog::done(result);
}

}  // namespace mainapp
