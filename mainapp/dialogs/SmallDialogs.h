#pragma once
// Four small windows of the main program, each shown for one use by its caller:
// - TAboutBox: "About", acknowledgments page and version information; its links to mail and web
//   ask before the desktop opens them.
// - TTourDlg: "Try A Demo!", offers the demos whose recordings are in the demo folder and plays
//   the chosen one in its own window (DemoPlayer.h).
// - TMethodWizard: "Games and methods", one exercise page, and whether its framework goes into
//   the editor when the window closes.
// - TVersionDlg: "Release Notes".
// Pages are shown by platform::ui::THTMLView; documents and links are opened by
// journal::ShellOpen, which never runs a program.

#include <QDialog>
#include <QPointer>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace platform::ui {
class THTMLView;
}

namespace mainapp {

class TAboutBox : public QDialog {
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    // The version tab's values; the language driver reads "Standard ascii driver".
    void SetVersionInfo(const std::string& version, const std::string& comment, const std::string& distribution);
    // Shows the acknowledgments page.
    void LoadPage(const std::string& fileName);

    // A typed character: "DR" typed as the first two characters since opening shows the
    // language driver; nothing else ever does.
    void FormKeyPress(char key);
    // A clicked link: "mailto:" asks to start the mailer, "http" to open the browser; other
    // links are followed inside the viewer.
    void HTMLViewer1HotSpotClick(const std::string& url);
    void OpenMailLink(const std::string& url);
    void OpenWebLink(const std::string& url);

    const std::string& KeyBuffer() const noexcept { return keyBuffer_; }
    platform::ui::THTMLView* HTMLViewer1() const noexcept { return htmlViewer_; }
    QLabel* VersionLabel() const noexcept { return versionLabel_; }
    QLabel* CommentLabel() const noexcept { return commentLabel_; }
    QLabel* DistributionLabel() const noexcept { return distributionLabel_; }
    QLabel* DriverLabel() const noexcept { return driverLabel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string keyBuffer_;  // the characters typed since opening, at most the first two
    const QEvent* lastKey_ = nullptr;     // the key press last counted, and where it arrived:
    QPointer<QWidget> lastReceiver_;      // its way up through the parents is not counted again
    QTabWidget* tabs_;
    platform::ui::THTMLView* htmlViewer_;
    QLabel *versionLabel_, *commentLabel_, *distributionLabel_, *driverLabel_;
};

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

class TMethodWizard : public QDialog {
public:
    explicit TMethodWizard(QWidget* parent = nullptr);

    // Shows the exercise page PageFile; "Framework.txt" beside it becomes FrameworkFile, and the
    // check box is enabled only when that file exists. The caption takes the page's title.
    void LoadMethod(const std::string& pageFile);

    const std::string& FrameworkFile() const noexcept { return frameworkFile_; }
    QCheckBox* CheckBox1() const noexcept { return checkBox1_; }
    platform::ui::THTMLView* HTMLViewer1() const noexcept { return htmlViewer_; }

private:
    std::string frameworkFile_;
    platform::ui::THTMLView* htmlViewer_;
    QCheckBox* checkBox1_;
};

class TVersionDlg : public QDialog {
public:
    explicit TVersionDlg(QWidget* parent = nullptr);
    void LoadPage(const std::string& fileName);
    platform::ui::THTMLView* HTMLViewer1() const noexcept { return htmlViewer_; }

private:
    platform::ui::THTMLView* htmlViewer_;
};

}  // namespace mainapp
