/*
 * Starts the external manual viewer and shows the program's own help windows. Page commands build
 * a path with HelpPage and test for the file before a window is made, then load the page and show
 * it. The tour is the one command here that writes a setting, and it does so after its window has
 * closed.
 */
#include "mainapp/commands/tools/HelpCommands.h"

#include <QCheckBox>

#include "journal/ProgramStart.h"
#include "journal/shared/Folders.h"
#include "mainapp/commands/CommandTable.h"
#include "mainapp/commands/OnDemand.h"
#include "mainapp/dialogs/AboutBox.h"
#include "mainapp/dialogs/TourDlg.h"
#include "mainapp/dialogs/VersionDlg.h"
#include "mainapp/dialogs/VersionInfo.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"
#include "platform/ui/dialogs/MessageDialogs.h"

namespace mainapp {

const char* const SLeafshowNotStarted = "Could not start the Leafshow program.";
// Stands for a missing What Is New page too, since both commands go through ShowTextPage.
const char* const STextPageMissing = "The textfile %s for the Release Notes is missing.";
const char* const SAboutPageMissing = "The textfile %s for the aboutbox is missing.";

namespace {

void Inform(const std::string& text, QWidget* parent) {
    platform::ui::MessageDlg(text, platform::ui::TMsgDlgType::mtInformation, platform::ui::mbOK, parent);
}

}  // namespace

std::string LeafshowFile(const std::string& programFolder) {
    // The delimiter is added where it is lacking: "/opt/x" and "/opt/x/" both give
    // "/opt/x/Leafshow".
    return platform::IncludeTrailingPathDelimiter(programFolder) + "Leafshow";
}

void THelpCommands::AddTo(TCommandTable& table) {
    table.Add("HelpIndex1", [this] { HelpIndex1Click(); });
    table.Add("Demos1", [this] { Demos1Click(); });
    // HelpPage runs inside the lambda, so the folder is asked for at the click and not when the
    // table is filled.
    table.Add("WhatIsNew1", [this] { ShowTextPage(HelpPage("Whatsnew.html")); });
    table.Add("ReleaseNotes1", [this] { ShowTextPage(HelpPage("Version.html")); });
    table.Add("About1", [this] { About1Click(); });
}

std::string THelpCommands::HelpPage(const char* name) {
    return platform::IncludeTrailingPathDelimiter(window_.GlobalFolder().Manual()) + "Help/" + name;
}

void THelpCommands::HelpIndex1Click() {
    // Results up to 32 are errors, as with the Windows ShellExecute: 32 shows the message, 33 does
    // not.
    if (journal::ShellExec(LeafshowFile(window_.GlobalFolder().ProgramFolder()), "", "") <= 32)
        Inform(SLeafshowNotStarted, window_.DialogParent());
}

void THelpCommands::Demos1Click() {
    const bool atStartup = window_.ShowTourAtStartup();
    TOnDemand<TTourDlg> dialogWindow(windows_.TourDlg, window_.DialogParent());
    TTourDlg& dialog = *dialogWindow;
    dialog.CheckBox1()->setChecked(atStartup);
    dialog.SetDemoFolder(window_.GlobalFolder().Demo());
    windows_.Show(dialog);
    // The start-up setting changes only in the file: this run keeps the value it started with.
    const bool checked = dialog.CheckBox1()->isChecked();
    // The box counts however the window was closed, as the result of Show is not looked at. The
    // comparison is with the value at the start of the run: with true, unticking writes false and
    // leaving the tick writes nothing.
    if (checked != atStartup)
        platform::TIniFile(window_.LocalFolder().MainIniFile()).WriteBool("Startup", "Demo", checked);
}

void THelpCommands::ShowTextPage(const std::string& fileName) {
    if (!platform::FileExists(fileName)) {
        Inform(platform::Format(STextPageMissing, {fileName}), window_.DialogParent());
        return;
    }
    TOnDemand<TVersionDlg> dialogWindow(windows_.VersionDlg, window_.DialogParent());
    TVersionDlg& dialog = *dialogWindow;
    // The page has to be loaded before Show, which returns when the window is done.
    dialog.LoadPage(fileName);
    windows_.Show(dialog);
}

void THelpCommands::About1Click() {
    const std::string fileName = HelpPage("About.html");
    if (!platform::FileExists(fileName)) {
        Inform(platform::Format(SAboutPageMissing, {fileName}), window_.DialogParent());
        return;
    }
    TOnDemand<TAboutBox> boxWindow(windows_.AboutBox, window_.DialogParent());
    TAboutBox& box = *boxWindow;
    std::string version, comments, distribution;
    // Three strings of one type are filled by reference and passed on in the same order; the
    // compiler would not notice a swap.
    ReadVersionInfo(version, comments, distribution);
    box.SetVersionInfo(version, comments, distribution);
    box.LoadPage(fileName);
    windows_.Show(box);
}

}  // namespace mainapp
