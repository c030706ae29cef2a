/*
 * Adapts the inherited chapter dialog to the choice of printed fields by relabelling it and
 * handing each item's ID and mark to a callback.
 */
#include "mainapp/dialogs/ChapterPrintDlg.h"

#include <QLabel>

namespace mainapp {

TChapterPrintDlg::TChapterPrintDlg(QWidget* parent) : journal::TCustChapConfigDlg(parent) {
    setWindowTitle(QStringLiteral("Printable Chapters"));
    if (auto* label = findChild<QLabel*>(QStringLiteral("Label1")))
        label->setText(QStringLiteral("Textfields used with printing:"));
    ButtonPanel()->setVisible(false);
}

void TChapterPrintDlg::ApplyChanges() {
    // Without a callback the marks are dropped.
    if (!OnSetChapterPrint) return;
    for (const auto& item : Config().Items()) OnSetChapterPrint(item.Data.ID, item.Data.AlwaysShow);
}

}  // namespace mainapp
