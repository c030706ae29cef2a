#include "platform/ui/Sound.h"

#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <memory>

#include "platform/ui/QtText.h"

namespace platform::ui {

void PlaySoundFile(const std::string& path) {
    const QString file = ToQString(path);
    if (!QFileInfo(file).isFile() || QMediaDevices::audioOutputs().isEmpty()) return;
    // One effect at a time is enough for the suite's short signals.
    static std::unique_ptr<QSoundEffect> effect;
    if (!effect) effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl::fromLocalFile(file));
    effect->play();
}

}  // namespace platform::ui
