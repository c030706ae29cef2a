#include "mainapp/dialogs/DemoPlayer.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"

namespace mainapp {

namespace {

// The room the picture gets: its own size where the screen has it, else as much as fits on the
// screen beside the window's frame and its button row, in the picture's proportions.
QSize PictureRoom(const QSize& picture, const QWidget& window) {
    const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr || picture.isEmpty()) return picture;
    const QSize available = screen->availableSize() - QSize(40, 100);
    if (available.isEmpty() || (picture.width() <= available.width() && picture.height() <= available.height()))
        return picture;
    return picture.scaled(available, Qt::KeepAspectRatio);
}

}  // namespace

TDemoPlayer::TDemoPlayer(const QString& caption, const std::string& file, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    setObjectName(QStringLiteral("DemoPlayer"));
    auto* layout = new QVBoxLayout(this);
    video_ = new QVideoWidget(this);
    video_->setObjectName(QStringLiteral("VideoView"));
    layout->addWidget(video_, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseBtn"));
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The recordings are made at 800 x 600 (the video widget keeps a recording's proportions
    // in whatever room it gets).
    const QSize room = PictureRoom(QSize(800, 600), *this);
    video_->setMinimumSize(room / 2);
    resize(room + QSize(0, 50));

    // No audio output: the recordings are silent, and a machine without a sound device plays
    // them all the same.
    player_ = new QMediaPlayer(this);
    player_->setVideoOutput(video_);
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString&) {
        if (error == QMediaPlayer::NoError) return;
        failed_ = true;
        if (isVisible()) reject();
    });
    // Playing starts once the recording is loaded: asked for before, the player's GStreamer
    // pipeline now and then stays paused on its first picture for good.
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia && isVisible()) player_->play();
    });
    // The folder and the file are found as the file layer finds them, whatever their letter case.
    std::string path;
    if (!platform::ResolveFileName(file, path).Ok()) path = platform::ToSystemPath(file);
    player_->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
}

TDemoPlayer::~TDemoPlayer() {
    // Stopped before the video widget goes, which the player draws into.
    player_->stop();
}

int TDemoPlayer::exec() {
    if (failed_) return QDialog::Rejected;
    // Loaded before the window shows: played as soon as it does.
    QTimer::singleShot(0, this, [this] {
        if (player_->mediaStatus() == QMediaPlayer::LoadedMedia) player_->play();
    });
    return QDialog::exec();
}

}  // namespace mainapp
