#pragma once
// TTourDlg: "Try A Demo!", shown for one use by its caller. It offers the demos whose recordings
// are in the demo folder and plays the chosen one in its own window (DemoPlayer.h).

#include <QDialog>

#include <string>

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace mainapp {

class TTourDlg : public QDialog {
public:
    explicit TTourDlg(QWidget* parent = nullptr);

    // Keeps Folder (the demo folder); raises EDravonaError "The demo folder <Folder> containing
    // the AVI animations has disappeared." when it does not exist. Offers only the demos whose
    // recording the folder holds (the others' buttons are hidden), checks the first of them when
    // the checked one is not offered, and disables "Play" when none is.
    void SetDemoFolder(const std::string& folder);
    // "Play": plays the checked demo's recording in a TDemoPlayer; the window stays open. Raises
    // EDravonaError "Missing AVI folder in TTourDlg" before a folder was set; a recording that is
    // gone or cannot be played is reported by name.
    void Button1Click();

    QRadioButton* RadioButton(int index) const { return radio_[index]; }
    QCheckBox* CheckBox1() const noexcept { return checkBox1_; }
    QPushButton* PlayBtn() const noexcept { return playBtn_; }
    QPushButton* CloseBtn() const noexcept { return closeBtn_; }

private:
    // The recording of demo INDEX (0 to 3) in the demo folder.
    std::string Recording(int index) const;
    void OfferRecordings();
    // The checked demo's index, or -1.
    int CheckedDemo() const;

    std::string demoFolder_;  // empty until SetDemoFolder
    QRadioButton* radio_[4];
    QCheckBox* checkBox1_;
    QPushButton *playBtn_, *closeBtn_;
};

}  // namespace mainapp
