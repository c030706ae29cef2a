#pragma once
// TChapterPrintDlg: "Printable Chapters", the choice of the text fields an export prints. It is
// the chapter configuration dialog with its button panel hidden: only the check marks change.
// OK (when something changed and a field is checked) stores every field's mark, in list order,
// through OnSetChapterPrint (the export module's printable flag per chapter member).

#include <cstdint>
#include <functional>

#include "journal/dialogs/ChapterConfigDlg.h"

namespace mainapp {

class TChapterPrintDlg : public journal::TCustChapConfigDlg {
public:
    explicit TChapterPrintDlg(QWidget* parent = nullptr);

    // Called once per field, in list order: the chapter member's ID and whether it is printed.
    std::function<void(std::int32_t memberID, bool printable)> OnSetChapterPrint;

protected:
    void ApplyChanges() override;
};

}  // namespace mainapp
