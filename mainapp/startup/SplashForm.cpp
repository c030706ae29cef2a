/*
 * Finds the splash picture on disk and shows an image in a frameless window of the same size. The
 * two parts meet only in the caller, which turns the path into an image.
 */
#include "mainapp/startup/SplashForm.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"

namespace mainapp {

TSplashForm::TSplashForm(QImage picture) : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), picture_(std::move(picture)) {
    setObjectName("SplashForm");
    QSize size(392, 273);
    if (!picture_.isNull()) size = picture_.size();
    // The fixed rectangle stands in when Qt reports no primary screen.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    // A 600 by 400 picture on a 1920 by 1080 screen goes to 660, 340.
    setGeometry((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2, size.width(), size.height());
}

void TSplashForm::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    // Drawn unscaled from the corner, as the window has the picture's size.
    painter.drawImage(0, 0, picture_);
}

std::string FindSplashPicture(const std::string& programFolder) {
    const std::string folder = platform::IncludeTrailingPathDelimiter(programFolder);
    for (const char* name : {"Splash.jpg", "Splash.bmp", "Resources/SPLASHBANNER.jpg"})
        if (platform::FileExists(folder + name)) return folder + name;
    return {};
}

}  // namespace mainapp
