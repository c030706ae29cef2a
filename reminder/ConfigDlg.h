#pragma once
// "Tessaly - Interval settings": fixed or random interval, its minutes, and the start at login.
// The dialog reads the ini file when it is opened and writes it only on OK.

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace reminder {

class TConfigDlg : public QDialog {
public:
    explicit TConfigDlg(QWidget* parent = nullptr);

    void LoadSettings(const std::string& iniFileName);
    // Stores the dialog's state: the start-at-login entry, then [Timer] Random, Fixed Interval,
    // Minimum Interval and Maximum Interval. An edit without a whole number raises EConvertError;
    // what was written before that key stays written.
    void SaveSettings();

    void SettingsBtnClick(int tag);
    void ResetBtnClick();

    QRadioButton* RadioButton1;  // "Fixed interval:"
    QRadioButton* RadioButton2;  // "Random interval:"
    QLineEdit* FixedEdit;
    QLineEdit* RandomEdit1;
    QLineEdit* RandomEdit2;
    QCheckBox* CheckBoxRunAtStartup;
    QPushButton* OKBtn;
    QPushButton* ResetBtn;
    QPushButton* CancelBtn;

    // The program that the start-at-login entry runs (the running executable by default).
    std::string ProgramPath;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string iniFileName_;
};

}  // namespace reminder
