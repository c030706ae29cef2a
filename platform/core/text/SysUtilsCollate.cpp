// The user's sort order for the Ansi... comparisons: ICU collators over the Windows-1252 text
// widened to UTF-16. A collator is costly to open, so each (locale, strength) pair is opened once
// and kept; ICU collators are safe to share between threads for comparing.

#include "platform/core/text/SysUtils.h"

#include "platform/core/CodePage.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {
namespace {

struct CollatorCache {
    std::mutex mutex;
    std::string locale;  // the pinned collation locale; empty = the process's
    std::map<std::pair<std::string, bool>, std::unique_ptr<icu::Collator>> collators;
};

CollatorCache& Cache() {
    static CollatorCache cache;
    return cache;
}

// The process's collation locale as an ICU id ("de_DE" from "de_DE.UTF-8@euro").
std::string ProcessLocale() {
    const char* names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    std::string value;
    for (const char* name : names) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') {
            value = v;
            break;
        }
    }
    value = value.substr(0, value.find_first_of(".@"));
    if (value.empty() || value == "C" || value == "POSIX") return "en_US";
    return value;
}

// A collator that is never null while ICU has its root data; null means byte order.
const icu::Collator* CollatorFor(const std::string& locale, bool ignoreCase) {
    CollatorCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    const std::string& id = locale.empty() ? (cache.locale.empty() ? cache.locale = ProcessLocale()
                                                                   : cache.locale)
                                           : locale;
    auto key = std::make_pair(id, ignoreCase);
    auto found = cache.collators.find(key);
    if (found != cache.collators.end()) return found->second.get();

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::createCanonical(id.c_str()), status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) collator.reset();
    }
    if (collator) {
        // Case-blind comparison still tells accents apart, as the user's "ignore case" does.
        collator->setStrength(ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
        status = U_ZERO_ERROR;
        collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    }
    const icu::Collator* result = collator.get();
    cache.collators.emplace(std::move(key), std::move(collator));
    return result;
}

void Widen(std::string_view text, std::u16string& out) {
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<char16_t>(Win1252ToCodePoint(static_cast<unsigned char>(text[i])));
}

int Collate(std::string_view a, std::string_view b, const std::string& locale, bool ignoreCase) {
    if (a == b) return 0;
    const icu::Collator* collator = CollatorFor(locale, ignoreCase);
    if (collator == nullptr) return ignoreCase ? CompareStr(AnsiUpperCase(a), AnsiUpperCase(b))
                                               : CompareStr(a, b);
    thread_local std::u16string wideA;
    thread_local std::u16string wideB;
    Widen(a, wideA);
    Widen(b, wideB);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        collator->compare(wideA.data(), static_cast<int32_t>(wideA.size()), wideB.data(),
                          static_cast<int32_t>(wideB.size()), status);
    if (U_FAILURE(status)) return CompareStr(a, b);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

}  // namespace

int AnsiCompareStr(std::string_view a, std::string_view b) { return Collate(a, b, {}, false); }
int AnsiCompareText(std::string_view a, std::string_view b) { return Collate(a, b, {}, true); }
bool AnsiSameStr(std::string_view a, std::string_view b) { return AnsiCompareStr(a, b) == 0; }
bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) == 0; }

int AnsiCompareStrLocale(std::string_view a, std::string_view b, const std::string& icuLocale) {
    return Collate(a, b, icuLocale.empty() ? std::string("root") : icuLocale, false);
}

int AnsiCompareTextLocale(std::string_view a, std::string_view b, const std::string& icuLocale) {
    return Collate(a, b, icuLocale.empty() ? std::string("root") : icuLocale, true);
}

std::string CollationLocale() {
    CollatorCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    if (cache.locale.empty()) cache.locale = ProcessLocale();
    return cache.locale;
}

void SetCollationLocale(const std::string& icuLocale) {
    CollatorCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.locale = icuLocale.empty() ? ProcessLocale() : icuLocale;
}

}  // namespace platform
