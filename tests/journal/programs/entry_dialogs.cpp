// The entry property dialogs as the main window runs them, for the end-to-end test on a real
// X server:
//   entry_dialogs <journal folder> <labels folder> <codes folder> dream|diary
// dream: appends a dream and shows TDreamDlg; diary: prepares TJournalDlg, appends a diary entry
// and shows the dialog (the main window's order). It prints "time TEXT" (diary: the prepared
// time), "at NAME x y" for the controls the test uses (screen coordinates of their centres) and
// "ready" once the dialog was painted; then "title TEXT", "lucid N" and "hidden 0|1" as the
// user changes them. OK posts the record and prints "posted ID"; Cancel cancels
// it and prints "cancelled".
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "journal/DreamModule.h"
#include "journal/dialogs/EntryDlgs.h"
#include "journal/dialogs/InstallUiHooks.h"
#include "journal/dialogs/JournalTimer.h"
#include "platform/db/Field.h"
#include "platform/ui/program/Application.h"
#include "platform/ui/DBControls.h"
#include "tests/journal/programs/ProgramDriver.h"

namespace {

using programdriver::Say;

void SayAt(const std::string& name, QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    Say("at " + name + " " + std::to_string(at.x()) + " " + std::to_string(at.y()));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc == 5 ? argv[4] : "";
    if (kind != "dream" && kind != "diary") {
        std::fprintf(stderr, "usage: entry_dialogs JOURNAL LABELS CODES dream|diary\n");
        return 2;
    }
    platform::ui::TApplication app(argc, argv);
    engine::TStrataEngine engine;
    journal::InstallUiHooks();
    journal::TJournalTimer timer;
    auto module = std::make_unique<journal::TDreamModule>(nullptr, std::string(), &timer);
    if (!module->OpenTables(argv[1], argv[2], argv[3])) {
        Say("failed");
        return 1;
    }

    const bool dream = kind == "dream";
    engine::TStrataTable& table = dream ? module->DreamTable() : module->DiaryTable();
    std::unique_ptr<journal::TEntryDlg> dialog;
    if (dream) {
        auto dreamDlg = std::make_unique<journal::TDreamDlg>(*module);
        table.Append();
        dreamDlg->Prepare();
        dialog = std::move(dreamDlg);
    } else {
        auto journalDlg = std::make_unique<journal::TJournalDlg>(*module);
        journalDlg->Prepare();
        Say("time " + journalDlg->PreparedTime());
        table.Append();
        dialog = std::move(journalDlg);
    }

    QObject::connect(dialog.get(), &QDialog::finished, [&](int result) {
        if (result == QDialog::Accepted) {
            table.Post();
            Say("posted " + table.FieldByName("JournalID")->AsString());
        } else {
            table.Cancel();
            Say("cancelled");
        }
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });

    QObject::connect(dialog->TitleEdit(), &QLineEdit::textChanged,
                     [](const QString& text) { Say("title " + text.toStdString()); });
    QObject::connect(dialog->HiddenCheck(), &QCheckBox::toggled, [](bool on) { Say(on ? "hidden 1" : "hidden 0"); });
    if (auto* d = dynamic_cast<journal::TDreamDlg*>(dialog.get()))
        for (int i = 0; i < 5; ++i)
            if (QAbstractButton* b = d->LucidityGroup()->Button(i))
                QObject::connect(b, &QAbstractButton::toggled, [i](bool on) {
                    if (on) Say("lucid " + std::to_string(i));
                });

    programdriver::TPaintWatch watch(50);
    watch.OnPainted = [&] {
        SayAt("TitleEdit", dialog->TitleEdit());
        SayAt("HiddenCheck", dialog->HiddenCheck());
        SayAt("OKBtn", dialog->OKBtn());
        SayAt("CancelBtn", dialog->CancelBtn());
        if (auto* d = dynamic_cast<journal::TDreamDlg*>(dialog.get()))
            for (int i = 0; i < 5; ++i)
                if (QAbstractButton* b = d->LucidityGroup()->Button(i)) SayAt("Lucid" + std::to_string(i), b);
        Say("ready");
    };
    dialog->installEventFilter(&watch);
    dialog->show();
    const int result = app.exec();
    dialog.reset();
    module.reset();
    return result;
}
