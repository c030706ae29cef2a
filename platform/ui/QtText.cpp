/*
 * Carries text between Windows-1252 and Qt by way of UTF-16, the form a QString holds.
 */
#include "platform/ui/QtText.h"

#include "platform/core/CodePage.h"

namespace platform::ui {

QString ToQString(std::string_view win1252) {
    const std::u16string utf16 = Win1252ToUtf16(win1252);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

std::string FromQString(const QString& text, TUnmapped mode) {
    // The view borrows the buffer of text without copying it, which is enough for the length of
    // this call.
    return Utf16ToWin1252(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                              static_cast<size_t>(text.size())),
                          mode);
}

}  // namespace platform::ui
