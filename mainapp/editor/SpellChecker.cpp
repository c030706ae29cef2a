/*
 * Checks words against a hunspell dictionary together with a file of the user's own words. Open
 * comes first: it takes the encoding from the affix file, builds the hunspell object and feeds it
 * the user's words. From then on Check and Suggest convert each word into that encoding, and
 * Suggest converts the answers back. Words passed to IgnoreAll or Add also enter a set that Check
 * asks before the dictionary. Until a dictionary is loaded, Check accepts every word and Suggest
 * returns nothing.
 */
#include "mainapp/editor/SpellChecker.h"

#include <hunspell/hunspell.hxx>

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <fstream>

#include "platform/core/CodePage.h"
#include "platform/ui/QtText.h"

namespace mainapp::editor {

namespace {

// The cast to unsigned char matters: toupper is undefined for negative values, which bytes above
// 127 are where char is signed.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The encoding named by the .aff file's SET line ("UTF-8" when there is none).
std::string AffixEncoding(const std::string& affPath) {
    std::ifstream in(platform::ui::ToQString(affPath).toStdString());
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("SET ", 0) != 0) continue;
        // getline leaves the '\r' of a CRLF file on the line, so "SET iso8859-1\r" must be trimmed
        // before it becomes "ISO8859-1". The first SET line wins.
        std::string name = line.substr(4);
        while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
        return Upper(name);
    }
    // An affix file that cannot be opened ends here too, because the first getline fails.
    return "UTF-8";
}

}  // namespace

// The whole code must match: "de" gives "de_DE", while "de-at" falls through to "en_US".
std::string DictionaryForLanguage(const std::string& code) {
    const std::string c = Upper(code);
    if (c == "NL") return "nl";
    if (c == "DE") return "de_DE";
    return "en_US";
}

TSpellChecker::TSpellChecker(std::string dictionary, std::string userDictionary, std::string dictionaryFolder)
    : dictionary_(std::move(dictionary)), userDictionary_(std::move(userDictionary)),
      dictionaryFolder_(std::move(dictionaryFolder)) {}

// Defined here because the header only forward-declares Hunspell, and unique_ptr needs the
// complete type to delete it.
TSpellChecker::~TSpellChecker() = default;

bool TSpellChecker::Open() {
    const std::string aff = dictionaryFolder_ + "/" + dictionary_ + ".aff";
    const std::string dic = dictionaryFolder_ + "/" + dictionary_ + ".dic";
    if (!QFileInfo::exists(platform::ui::ToQString(aff)) || !QFileInfo::exists(platform::ui::ToQString(dic))) {
        error_ = QStringLiteral("The dictionary \"%1\" is not installed (%2).")
                     .arg(QString::fromStdString(dictionary_), platform::ui::ToQString(dic));
        return false;
    }
    const std::string encoding = AffixEncoding(aff);
    // The comparison is exact, so ISO8859-15 is refused below rather than read as Latin-1. The
    // flag must be set before the first Encode call, which comes with the user's words.
    latin1_ = encoding == "ISO8859-1" || encoding == "ISO-8859-1";
    if (!latin1_ && encoding != "UTF-8") {
        error_ = QStringLiteral("The dictionary \"%1\" uses the encoding %2, which cannot be read.")
                     .arg(QString::fromStdString(dictionary_), QString::fromStdString(encoding));
        return false;
    }
    hunspell_ = std::make_unique<Hunspell>(platform::Win1252ToUtf8(aff).c_str(), platform::Win1252ToUtf8(dic).c_str());
    QFile user(platform::ui::ToQString(userDictionary_));
    // A user file that cannot be opened, such as one not yet created, is no error: Open still
    // succeeds with the dictionary alone.
    if (user.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&user);
        while (!in.atEnd()) {
            const QString word = in.readLine().trimmed();
            if (!word.isEmpty()) hunspell_->add(Encode(word));
        }
    }
    return true;
}

std::string TSpellChecker::Encode(const QString& word) const {
    if (latin1_) return word.toLatin1().toStdString();
    return word.toUtf8().toStdString();
}

QString TSpellChecker::Decode(const std::string& word) const {
    if (latin1_) return QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
    return QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
}

bool TSpellChecker::Check(const QString& word) const {
    // The ignored set comes before the encoding test, so a word with letters outside Latin-1
    // passes once it was added or ignored. Otherwise toLatin1 replaces such a letter, the round
    // trip gives a different text, and the word is refused without asking hunspell.
    if (hunspell_ == nullptr || ignored_.contains(word)) return true;
    // A word the dictionary's encoding cannot hold is no word of that language.
    if (latin1_ && QString::fromLatin1(word.toLatin1()) != word) return false;
    return hunspell_->spell(Encode(word));
}

QStringList TSpellChecker::Suggest(const QString& word) const {
    QStringList list;
    if (hunspell_ == nullptr) return list;
    for (const std::string& s : hunspell_->suggest(Encode(word))) {
        if (list.size() >= kMaxSuggestions) break;
        list.push_back(Decode(s));
    }
    return list;
}

void TSpellChecker::IgnoreAll(const QString& word) { ignored_.insert(word); }

bool TSpellChecker::Add(const QString& word) {
    if (hunspell_ != nullptr) hunspell_->add(Encode(word));
    // The set accepts the word even where hunspell cannot, and it is filled before the file is
    // opened, so a failed open does not undo it.
    ignored_.insert(word);
    QFile user(platform::ui::ToQString(userDictionary_));
    if (!user.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return false;
    const QByteArray line = word.toUtf8() + "\n";
    return user.write(line) == line.size();
}

}  // namespace mainapp::editor
