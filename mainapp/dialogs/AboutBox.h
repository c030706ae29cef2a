#pragma once
// TAboutBox: "About", the acknowledgments page and the version information, shown for one use by
// its caller. The page is shown by platform::ui::THTMLView; its links to mail and web ask before
// the desktop opens them (journal::ShellOpen, which never runs a program).

#include <QDialog>
#include <QPointer>

#include <string>

class QLabel;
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

}  // namespace mainapp
