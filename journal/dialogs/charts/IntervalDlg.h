#pragma once
// TIntervalDlg: the small dialog in which the user chooses the dreams the charts count, "All
// dreams" or one calendar year of the journal's span. A double click on a line closes it with OK.

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace journal {

class TIntervalDlg : public QDialog {
public:
    explicit TIntervalDlg(QWidget* parent = nullptr);

    // Lists "All dreams" and every year from firstYear to lastYear (none when lastYear is below
    // firstYear); selects currentYear's line when it lies in the span, else the first line.
    void Setup(int firstYear, int lastYear, int currentYear);
    // 0 when the first line or nothing is selected, else the selected year.
    int SelectedYear() const;
    // True when SelectedYear differs from the year given to Setup.
    bool PeriodChanged() const { return SelectedYear() != currentYear_; }

    QListWidget* ListBox1() const noexcept { return listBox1_; }
    QPushButton* OKBtn() const noexcept { return okBtn_; }
    QPushButton* CancelBtn() const noexcept { return cancelBtn_; }

private:
    QLabel* label1_;
    QListWidget* listBox1_;
    QPushButton* okBtn_;
    QPushButton* cancelBtn_;
    int currentYear_ = 0;  // the year Setup was given
};

}  // namespace journal
