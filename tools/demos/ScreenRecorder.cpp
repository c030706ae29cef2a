#include "tools/demos/ScreenRecorder.h"

#include <QImage>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "tests/support/ChildProcess.h"
#include "tests/support/XServer.h"

namespace demos {

TScreenRecorder::TScreenRecorder(const testsupport::TXServer& server, const QRect& region, std::string folder)
    : server_(server), region_(region), folder_(std::move(folder)) {
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

TScreenRecorder::~TScreenRecorder() { Stop(); }

void TScreenRecorder::Start() {
    stop_ = false;
    thread_ = std::thread([this] { Film(); });
}

void TScreenRecorder::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::string TScreenRecorder::FrameFile(int index) const {
    char name[16];
    std::snprintf(name, sizeof name, "%05d.png", index);
    return folder_ + name;
}

void TScreenRecorder::Film() {
    using clock = std::chrono::steady_clock;
    const auto step = std::chrono::microseconds(1000000 / kFramesPerSecond);
    const auto start = clock::now();
    while (!stop_) {
        const QImage screen = server_.Screen();
        if (!screen.isNull()) {
            // Every step up to now gets a picture: this one for the first of them, copies of it
            // for those that reading the screen took.
            const int due = static_cast<int>((clock::now() - start) / step) + 1;
            int index = frames_.load();
            if (index < due) {
                screen.copy(region_).save(QString::fromStdString(FrameFile(index)), "PNG", 100);
                for (++index; index < due; ++index)
                    std::filesystem::copy_file(FrameFile(index - 1), FrameFile(index));
                frames_ = index;
            }
        }
        std::this_thread::sleep_until(start + step * frames_.load());
    }
}

std::string TScreenRecorder::Encode(const std::string& video) const {
    if (frames_ == 0) return "no pictures were taken";
    const std::string partial = video + ".part";
    const std::string rate = std::to_string(kFramesPerSecond);
    // Constant quality: a still screen costs next to nothing, and a changing one gets what it
    // needs up to the bit rate's cap. A key picture every ten seconds is enough for a video that
    // is watched from its start.
    const std::vector<std::string> pipeline{
        "-q",
        "multifilesrc", "location=" + folder_ + "%05d.png", "index=0", "caps=image/png,framerate=" + rate + "/1",
        "!", "pngdec", "!", "videoconvert", "!", "video/x-raw,format=I420",
        "!", "vp8enc", "end-usage=cq", "cq-level=12", "target-bitrate=400000", "deadline=0", "cpu-used=0",
        "keyframe-max-dist=" + std::to_string(10 * kFramesPerSecond), "threads=2",
        "!", "avimux", "!", "filesink", "location=" + partial};
    testsupport::TChildProcess encoder("/usr/bin/gst-launch-1.0", pipeline);
    const int result = encoder.Wait(600000);
    if (result != 0) {
        std::filesystem::remove(partial);
        return "gst-launch-1.0 ended with " + std::to_string(result) +
               " (the packages gstreamer1.0-tools, -plugins-base and -plugins-good are installed by scripts/setup)";
    }
    std::filesystem::rename(partial, video);
    return "";
}

}  // namespace demos
