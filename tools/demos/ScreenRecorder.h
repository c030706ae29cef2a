#pragma once
// TScreenRecorder: films a part of a private X server's screen while a demo is driven on it, and
// makes the pictures into the video file the demo tour plays.
//
// Between Start and Stop a thread reads the screen (the server's frame-buffer file, which holds
// the pointer too) kFramesPerSecond times a second and saves the part REGION of it as numbered PNG
// pictures in the recorder's folder. The pictures stand for equal steps of time: where reading the
// screen took longer than a step, the last picture stands for the steps it missed, so the video
// runs as fast as the demo did.
//
// Encode then makes them into VP8 video in an AVI file without sound, through GStreamer's
// command-line tool gst-launch-1.0 (its avimux, pngdec and vp8enc elements: the packages
// gstreamer1.0-tools, -plugins-base and -plugins-good). Screen pictures change little from one to
// the next: the encoder is set to spend its bits on what changes.

#include <QRect>

#include <atomic>
#include <string>
#include <thread>

namespace testsupport {
class TXServer;
}

namespace demos {

class TScreenRecorder {
public:
    static constexpr int kFramesPerSecond = 8;

    // REQUIRES: SERVER runs and outlives the recorder; FOLDER exists and is empty.
    TScreenRecorder(const testsupport::TXServer& server, const QRect& region, std::string folder);
    ~TScreenRecorder();
    TScreenRecorder(const TScreenRecorder&) = delete;
    TScreenRecorder& operator=(const TScreenRecorder&) = delete;

    void Start();
    // Stops filming; the pictures saved so far stay.
    void Stop();
    // The number of pictures saved.
    int Frames() const { return frames_.load(); }

    // Encodes the pictures into VIDEO (replaced in one step: a failed encoding leaves it as it
    // was); an empty text, or what went wrong.
    std::string Encode(const std::string& video) const;

private:
    void Film();
    std::string FrameFile(int index) const;

    const testsupport::TXServer& server_;
    QRect region_;
    std::string folder_;  // ends with "/"
    std::atomic<bool> stop_{false};
    std::atomic<int> frames_{0};
    std::thread thread_;
};

}  // namespace demos
