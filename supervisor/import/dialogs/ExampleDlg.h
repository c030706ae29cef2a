#pragma once
// TExampleDlg "Transfer Examples": the example that ships beside the programs, a document of
// dreams saved as flat text ("Dreams.txt") and the explanation of its mark-up ("Dreams.cmm"),
// side by side and read-only.

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QPushButton;

namespace supervisor {

class TExampleDlg : public QDialog {
public:
    explicit TExampleDlg(QWidget* parent = nullptr);

    // Folder ends with "/"; shows the example "Dreams" of that folder.
    void ShowExample(const std::string& Folder);
    // Empties both boxes and fills each from Folder + Name + ".txt" / ".cmm" when that file exists.
    void LoadExample(const std::string& Name);

    QPlainTextEdit* Memo1() const noexcept { return memo1_; }
    QPlainTextEdit* Memo2() const noexcept { return memo2_; }
    QPushButton* CloseBtn() const noexcept { return closeBtn_; }

private:
    std::string folder_;
    QPlainTextEdit* memo1_;
    QPlainTextEdit* memo2_;
    QPushButton* closeBtn_;
};

}  // namespace supervisor
