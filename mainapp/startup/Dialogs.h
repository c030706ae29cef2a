#pragma once
// The small windows of the start-up: the user list, the splash picture and the password query.

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <optional>
#include <string>

#include "platform/core/text/StringList.h"

class QFont;
class QListWidget;

namespace mainapp {

// The user list: the names in order, the first selected; OK, Enter or a double-click chooses.
class TUserDlg : public QDialog {
public:
    explicit TUserDlg(const platform::TStrings& users, QWidget* parent = nullptr);
    std::string Selected() const;
    QListWidget* ListBox1() const noexcept { return listBox_; }

private:
    QListWidget* listBox_;
};

// Shows the user list modally: the chosen name, or nothing when cancelled.
std::optional<std::string> PickUser(const platform::TStrings& users);

// The splash window: a picture centred on the screen, painted at once (no event loop runs yet).
class TSplashForm : public QWidget {
public:
    explicit TSplashForm(QImage picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

// The splash picture of the program folder: "Splash.jpg", then "Splash.bmp", then the shipped
// banner "Resources/SPLASHBANNER.jpg"; empty when none is there.
std::string FindSplashPicture(const std::string& programFolder);

// The average character size of a font: the width of the 52 letters A-Z a-z divided by 52
// (integer division), and the line height.
QSize GetAverageCharSize(const QFont& font);

// The password query: a masked edit of at most 255 characters preset with value (all selected),
// OK and Cancel. True and value := the typed text on OK; false and value unchanged otherwise.
bool PasswordQuery(const std::string& caption, const std::string& prompt, std::string& value);

}  // namespace mainapp
