/*
 * Copies a file to a name that must not be taken yet and reports the outcome through the message
 * hook.
 */
#include "journal/CopyNewFile.h"

#include "journal/shared/UiHooks.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/SysUtils.h"

namespace journal {
namespace {

void Show(const std::string& text, bool isError) {
    // Without a hook the message is dropped; the caller still gets the result.
    if (UiHooks().ShowMessage) UiHooks().ShowMessage(text, isError);
}

}  // namespace

bool CopyNewFile(const std::string& source, const std::string& dest, const std::string& existsText,
                 const std::string& doneFormat) {
    if (platform::FileExists(dest)) {
        Show(existsText, true);
        return false;
    }
    // The last argument refuses an existing target, which covers a file created after the check
    // above.
    const platform::TFileStatus status = platform::CopyFile(source, dest, true);
    if (status.Failed()) {
        Show("The file \"" + dest + "\" could not be created. " + status.Message(), true);
        return false;
    }
    Show(platform::Format(doneFormat, {dest}), false);
    return true;
}

}  // namespace journal
