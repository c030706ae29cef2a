#pragma once
// The splash window of the start-up: a picture centred on the screen, painted at once (no event
// loop runs yet).

#include <QImage>
#include <QWidget>

#include <string>

namespace mainapp {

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

}  // namespace mainapp
