#include "platform/core/text/Locale.h"

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uloc.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

namespace platform {
namespace {

// One locale of the table: a language word (a full language identifier, or a primary language
// with sublanguage 0), a sort word and the ICU locale that collates like it.
struct TLocaleEntry {
    std::uint16_t Language;
    std::uint16_t Sort;
    const char* IcuName;
};

// The languages written in Windows-1252. Primary-language rows (sublanguage 0) serve every
// sublanguage that has no row of its own.
constexpr TLocaleEntry kLocales[] = {
    // English
    {0x0009, 0, "en"},       {0x0409, 0, "en_US"},    {0x0809, 0, "en_GB"},
    {0x0C09, 0, "en_AU"},    {0x1009, 0, "en_CA"},    {0x1409, 0, "en_NZ"},
    {0x1809, 0, "en_IE"},    {0x1C09, 0, "en_ZA"},    {0x2009, 0, "en_JM"},
    {0x2409, 0, "en"},       {0x2809, 0, "en_BZ"},    {0x2C09, 0, "en_TT"},
    {0x3009, 0, "en_ZW"},    {0x3409, 0, "en_PH"},
    // Dutch
    {0x0013, 0, "nl"},       {0x0413, 0, "nl_NL"},    {0x0813, 0, "nl_BE"},
    // German; sort 1 is the phone-book order
    {0x0007, 0, "de"},       {0x0407, 0, "de_DE"},    {0x0807, 0, "de_CH"},
    {0x0C07, 0, "de_AT"},    {0x1007, 0, "de_LU"},    {0x1407, 0, "de_LI"},
    {0x0007, 1, "de@collation=phonebook"},            {0x0407, 1, "de_DE@collation=phonebook"},
    // French
    {0x000C, 0, "fr"},       {0x040C, 0, "fr_FR"},    {0x080C, 0, "fr_BE"},
    {0x0C0C, 0, "fr_CA"},    {0x100C, 0, "fr_CH"},    {0x140C, 0, "fr_LU"},
    {0x180C, 0, "fr_MC"},
    // Italian
    {0x0010, 0, "it"},       {0x0410, 0, "it_IT"},    {0x0810, 0, "it_CH"},
    // Spanish; 0x040A is the traditional order, 0x0C0A the modern one
    {0x000A, 0, "es"},       {0x040A, 0, "es_ES@collation=traditional"},
    {0x080A, 0, "es_MX"},    {0x0C0A, 0, "es_ES"},    {0x100A, 0, "es_GT"},
    {0x140A, 0, "es_CR"},    {0x180A, 0, "es_PA"},    {0x1C0A, 0, "es_DO"},
    {0x200A, 0, "es_VE"},    {0x240A, 0, "es_CO"},    {0x280A, 0, "es_PE"},
    {0x2C0A, 0, "es_AR"},    {0x300A, 0, "es_EC"},    {0x340A, 0, "es_CL"},
    {0x380A, 0, "es_UY"},    {0x3C0A, 0, "es_PY"},    {0x400A, 0, "es_BO"},
    {0x440A, 0, "es_SV"},    {0x480A, 0, "es_HN"},    {0x4C0A, 0, "es_NI"},
    {0x500A, 0, "es_PR"},
    // Portuguese
    {0x0016, 0, "pt"},       {0x0416, 0, "pt_BR"},    {0x0816, 0, "pt_PT"},
    // Nordic languages
    {0x0006, 0, "da"},       {0x0406, 0, "da_DK"},
    {0x0014, 0, "nb"},       {0x0414, 0, "nb_NO"},    {0x0814, 0, "nn_NO"},
    {0x001D, 0, "sv"},       {0x041D, 0, "sv_SE"},    {0x081D, 0, "sv_FI"},
    {0x000B, 0, "fi"},       {0x040B, 0, "fi_FI"},
    {0x000F, 0, "is"},       {0x040F, 0, "is_IS"},
    {0x0038, 0, "fo"},       {0x0438, 0, "fo_FO"},
    // Other languages of the code page
    {0x0003, 0, "ca"},       {0x0403, 0, "ca_ES"},
    {0x002D, 0, "eu"},       {0x042D, 0, "eu_ES"},
    {0x0056, 0, "gl"},       {0x0456, 0, "gl_ES"},
    {0x0021, 0, "id"},       {0x0421, 0, "id_ID"},
    {0x003E, 0, "ms"},       {0x043E, 0, "ms_MY"},    {0x083E, 0, "ms_BN"},
    {0x0041, 0, "sw"},       {0x0441, 0, "sw_KE"},
    {0x0036, 0, "af"},       {0x0436, 0, "af_ZA"},
    {0x0062, 0, "fy"},       {0x0462, 0, "fy_NL"},
    {0x003C, 0, "ga"},       {0x083C, 0, "ga_IE"},
    {0x006E, 0, "lb"},       {0x046E, 0, "lb_LU"},
    {0x0052, 0, "cy"},       {0x0452, 0, "cy_GB"},
    {0x0017, 0, "rm"},       {0x0417, 0, "rm_CH"},
};

const TLocaleEntry* FindEntry(std::uint16_t language, std::uint16_t sort) noexcept {
    for (const auto& e : kLocales)
        if (e.Language == language && e.Sort == sort) return &e;
    return nullptr;
}

// The exact row, else the row of the primary language with the same sort.
const TLocaleEntry* ResolveEntry(TLocaleId locale) noexcept {
    const auto language = static_cast<std::uint16_t>(locale & 0xFFFF);
    const auto sort = static_cast<std::uint16_t>(locale >> 16);
    if (language == 0) return nullptr;
    if (const TLocaleEntry* e = FindEntry(language, sort)) return e;
    const auto primary = static_cast<std::uint16_t>(language & 0x03FF);
    if (primary != language) return FindEntry(primary, sort);
    return nullptr;
}

// The languages for which ICU carries locale data, read once.
bool IcuHasLanguage(const char* icuName) {
    static const std::set<std::string> languages = [] {
        std::set<std::string> result;
        const int32_t count = uloc_countAvailable();
        for (int32_t i = 0; i < count; ++i) {
            char language[ULOC_LANG_CAPACITY] = {};
            UErrorCode status = U_ZERO_ERROR;
            uloc_getLanguage(uloc_getAvailable(i), language, sizeof language, &status);
            if (U_SUCCESS(status)) result.insert(language);
        }
        return result;
    }();
    const icu::Locale locale(icuName);
    return languages.count(locale.getLanguage()) != 0;
}

// Windows-1252 byte -> UTF-16 code unit; every code point of the code page lies in the BMP.
const std::array<char16_t, 256>& Utf16Table() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<char16_t>(Win1252ToCodePoint(static_cast<unsigned char>(i)));
        return t;
    }();
    return table;
}

// The process-wide collators: one per ICU locale and strength, plus a quick lookup from the
// identifier. Collators are never freed, so a pointer handed out stays valid.
class TCollatorCache {
public:
    const icu::Collator& Get(TLocaleId locale, bool ignoreCase) {
        const std::uint64_t key = (static_cast<std::uint64_t>(locale) << 1) | (ignoreCase ? 1 : 0);
        std::lock_guard<std::mutex> guard(mutex_);
        if (auto it = byLocale_.find(key); it != byLocale_.end()) return *it->second;
        const TLocaleEntry* entry = ResolveEntry(locale);
        const std::string name = entry ? entry->IcuName : "";  // "" is ICU's root order
        auto& slot = byName_[{name, ignoreCase}];
        if (!slot) slot = Open(name, ignoreCase);
        byLocale_[key] = slot.get();
        return *slot;
    }

private:
    static std::unique_ptr<icu::Collator> Open(const std::string& name, bool ignoreCase) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(
            icu::Collator::createInstance(name.empty() ? icu::Locale::getRoot()
                                                       : icu::Locale(name.c_str()),
                                          status));
        if (U_FAILURE(status) || !collator) {
            status = U_ZERO_ERROR;
            collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        if (!collator) throw Exception("The collation data of the locale cannot be loaded");
        // Tertiary tells case apart; secondary ignores it but keeps accents. Punctuation and
        // blanks always take part in the order.
        status = U_ZERO_ERROR;
        collator->setStrength(ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
        collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
        return collator;
    }

    std::mutex mutex_;
    std::map<std::pair<std::string, bool>, std::unique_ptr<icu::Collator>> byName_;
    std::unordered_map<std::uint64_t, const icu::Collator*> byLocale_;
};

TCollatorCache& Collators() {
    static TCollatorCache cache;
    return cache;
}

// The thread's last collator, so that a run of comparisons under one locale takes no lock.
const icu::Collator& CollatorFor(TLocaleId locale, bool ignoreCase) {
    thread_local TLocaleId lastLocale = 0;
    thread_local bool lastIgnoreCase = false;
    thread_local const icu::Collator* last = nullptr;
    if (last && lastLocale == locale && lastIgnoreCase == ignoreCase) return *last;
    const icu::Collator& collator = Collators().Get(locale, ignoreCase);
    lastLocale = locale;
    lastIgnoreCase = ignoreCase;
    last = &collator;
    return collator;
}

std::string_view UpToZero(std::string_view text) noexcept {
    const auto zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

// A text converted to UTF-16 in a buffer on the stack, or on the heap when it is long.
class TUtf16Text {
public:
    explicit TUtf16Text(std::string_view text) {
        const auto& table = Utf16Table();
        char16_t* out = local_;
        if (text.size() > kLocalSize) {
            heap_.resize(text.size());
            out = heap_.data();
        }
        for (std::size_t i = 0; i < text.size(); ++i)
            out[i] = table[static_cast<unsigned char>(text[i])];
        data_ = out;
        size_ = static_cast<int32_t>(text.size());
    }
    const char16_t* Data() const noexcept { return data_; }
    int32_t Size() const noexcept { return size_; }

private:
    static constexpr std::size_t kLocalSize = 512;
    char16_t local_[kLocalSize];
    std::u16string heap_;
    const char16_t* data_ = nullptr;
    int32_t size_ = 0;
};

}  // namespace

std::string LocaleIcuName(TLocaleId locale) {
    const TLocaleEntry* entry = ResolveEntry(locale);
    return entry ? entry->IcuName : "";
}

bool IsLocaleInstalled(std::uint16_t language, std::uint16_t sort) {
    const TLocaleEntry* entry = ResolveEntry(MakeLocaleId(language, sort));
    return entry && IcuHasLanguage(entry->IcuName);
}

int CompareLocaleText(TLocaleId locale, std::string_view text1, std::string_view text2,
                      bool ignoreCase) {
    const TUtf16Text a(UpToZero(text1));
    const TUtf16Text b(UpToZero(text2));
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        CollatorFor(locale, ignoreCase).compare(a.Data(), a.Size(), b.Data(), b.Size(), status);
    if (U_FAILURE(status)) {
        // Never seen with valid UTF-16; fall back to code-unit order rather than failing.
        const std::u16string_view x(a.Data(), a.Size()), y(b.Data(), b.Size());
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void MapLocaleKeyText(TLocaleId /*locale*/, const char* source, std::size_t count, char* dest,
                      bool upperCase) noexcept {
    // Half-width mapping leaves every Windows-1252 character as it is; upper case is the fixed
    // table under every locale of the table, none of which has special casing in this code page.
    for (std::size_t i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(source[i]);
        dest[i] = static_cast<char>(upperCase ? AnsiUpperChar(c) : c);
    }
}

std::string MapLocaleKeyText(TLocaleId locale, std::string_view text, bool upperCase) {
    std::string result(text.size(), '\0');
    MapLocaleKeyText(locale, text.data(), text.size(), result.data(), upperCase);
    return result;
}

bool IsCharAlpha(char c) noexcept { return IsWin1252Letter(static_cast<unsigned char>(c)); }

}  // namespace platform
