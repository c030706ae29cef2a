#pragma once
// TDemoPlayer: the window in which the demo tour plays one recording of the program at work, a
// video without sound in the demo folder. It plays once from the start when the window shows and
// keeps its last picture when it ends; "Close" (or Escape) closes it at any time. A recording that
// cannot be played (damaged, or no decoder for it on this machine) closes the window, and
// Failed() then tells so: the tour reports it by name.
//
// The media player is made only here, when a demo is played, so that a tour that only shows its
// list (it comes up at every start for a new user) costs the program nothing of it.

#include <QDialog>

#include <string>

class QMediaPlayer;
class QVideoWidget;

namespace mainapp {

class TDemoPlayer : public QDialog {
public:
    // A window titled CAPTION (the demo's name in the tour) for the recording FILE, a name as the
    // file layer takes it (Windows-1252; each level found also in another letter case).
    TDemoPlayer(const QString& caption, const std::string& file, QWidget* parent = nullptr);
    ~TDemoPlayer() override;

    // True once the recording failed to play; the window then closes itself (or does not open,
    // when the failure came before it showed).
    bool Failed() const noexcept { return failed_; }
    // Shows the window modally and plays the recording from its start as soon as it is loaded;
    // QDialog's result.
    int exec() override;

    QVideoWidget* VideoView() const noexcept { return video_; }

private:
    QMediaPlayer* player_;  // owned by the window
    QVideoWidget* video_;
    bool failed_ = false;
};

}  // namespace mainapp
