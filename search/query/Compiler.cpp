/*
 * Turns a query text into postfix byte code by recursive descent. TCompile holds the source, the
 * read position and the code array; TCompiler walks the grammar over it, from Expression down
 * through NotExpr, LikeExpr and Primary to Factor and Term, and appends an operator's code once
 * its operands are out. Texts go into the code as a push byte, the characters and a zero. Errors
 * leave as EExpression from wherever they are found, so a failed compile leaves partial code
 * behind.
 */
#include "search/query/Compiler.h"

#include "platform/core/CodePage.h"
#include "search/words/WordIndexErrors.h"

namespace search {

namespace {

TCharSet CharSet(std::string_view chars) {
    TCharSet set;
    for (const char c : chars) set.set(static_cast<unsigned char>(c));
    return set;
}

TCharSet RangeSet(int from, int to) {
    TCharSet set;
    for (int c = from; c <= to; ++c) set.set(static_cast<std::size_t>(c));
    return set;
}

// Characters of a word: 33 to 255 except the parentheses.
const TCharSet& WordChars() {
    static const TCharSet set = [] {
        TCharSet s = RangeSet(33, 255);
        s.reset('(');
        s.reset(')');
        return s;
    }();
    return set;
}

[[noreturn]] void Fail(int number) { throw EExpression(number); }

constexpr std::size_t kMaxText = 255;  // a word or quoted text grows while it has at most this

}  // namespace

// ---- TCompile ----

std::unique_ptr<TCompile> TCompile::Create(int size) {
    if (size < 0 || size > 65534) return nullptr;
    return std::unique_ptr<TCompile>(new TCompile(static_cast<std::uint16_t>(size)));
}

void TCompile::SetSource(std::string_view text) {
    source_.assign(text);
    readPosition_ = 1;
}

// The read position counts from 1. A position outside the source reads as 0, which none of the
// character sets built here holds, so reading loops stop at the end by themselves.
char TCompile::Current() const noexcept {
    if (readPosition_ < 1 || readPosition_ > static_cast<int>(source_.size())) return 0;
    char c = source_[static_cast<std::size_t>(readPosition_ - 1)];
    if (c == '\t') c = ' ';
    if (upperCase_) c = static_cast<char>(platform::AnsiUpperChar(static_cast<unsigned char>(c)));
    return c;
}

// Blanks skipped here stay skipped even when the character is refused; callers that only try
// something save the read position and put it back.
bool TCompile::Accept(const TCharSet& set) {
    if (skipBlanks_)
        while (Current() == ' ') ++readPosition_;
    lastChar_ = Current();
    if (!InSet(set, lastChar_)) return false;
    ++readPosition_;
    return true;
}

void TCompile::Emit(const void* bytes, std::size_t n) {
    // With n 0 at code position 0 the unsigned sum below would wrap round and look like an
    // overflow.
    if (n == 0) return;
    if (std::size_t{codePosition_} + n - 1 > bufferSize_) Fail(wiCodeArrayFull);
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::copy(p, p + n, code_.begin() + codePosition_);
    codePosition_ = static_cast<std::uint16_t>(codePosition_ + n);
}

void TCompile::EmitCode(std::uint8_t code) {
    Emit(&code, 1);
    lastCode_ = code;
    if (code != scPush) hasOperators_ = true;
}

// ---- TCompiler ----

TCompiler::TCompiler(TCompile& compile) : compile_(compile), quotes_(CharSet("\"'")) { SetTokens(nullptr); }

// The order of the list is fixed, as Keyword is called with these indexes. A place missing from
// the caller's list becomes empty, which switches that keyword off.
void TCompiler::SetTokens(const std::vector<std::string>* tokens) {
    static const std::array<std::string, kKeywordCount> kDefaults = {"and", "or", "not", "like", "near"};
    for (std::size_t i = 0; i < kKeywordCount; ++i) {
        if (tokens == nullptr)
            keywords_[i] = kDefaults[i];
        else
            keywords_[i] = i < tokens->size() ? (*tokens)[i] : std::string();
        keywords_[i] = platform::UpperCase(keywords_[i]);
    }
}

bool TCompiler::Keyword(std::size_t index) {
    const std::string& k = keywords_[index];
    const int savedRead = compile_.ReadPosition();
    const std::uint16_t savedCode = compile_.CodePosition();
    if (!k.empty() && compile_.Accept(CharSet(k.substr(0, 1)))) {
        std::string collected(1, compile_.LastChar());
        const TCharSet rest = CharSet(std::string_view(k).substr(1));
        // Letters are matched as a set, in whatever order, so the comparison with the whole
        // keyword decides. "ANDY" collects "AND" but is refused for the "Y" after it, and stays a
        // word.
        compile_.SetSkipBlanks(false);
        while (collected.size() < kMaxKeyword && compile_.Accept(rest)) collected += compile_.LastChar();
        compile_.SetSkipBlanks(true);
        const char next = compile_.Current();
        if (collected == k && (next == 0 || next == ' ' || next == '(')) {
            lastKeyword_ = k;
            return true;
        }
    }
    compile_.SetReadPosition(savedRead);
    compile_.SetCodePosition(savedCode);
    lastKeyword_.clear();
    return false;
}

bool TCompiler::ReadWord(std::string& word) {
    word.clear();
    // Besides refusing a parenthesis, this call skips the leading blanks, which the loop below,
    // with skipping off, would stop at. Term puts a consumed ")" back.
    if (compile_.Accept(CharSet(")"))) return false;
    compile_.SetSkipBlanks(false);
    while (word.size() <= kMaxText && compile_.Accept(WordChars())) word += compile_.LastChar();
    compile_.SetSkipBlanks(true);
    return !word.empty();
}

void TCompiler::EmitText(const std::string& text) {
    compile_.EmitCode(scPush);
    compile_.Emit(text.data(), text.size());
    const std::uint8_t zero = 0;
    compile_.Emit(&zero, 1);
}

bool TCompiler::Term() {
    const int savedRead = compile_.ReadPosition();
    const std::uint16_t savedCode = compile_.CodePosition();
    std::string word;
    if (!ReadWord(word)) {
        compile_.SetReadPosition(savedRead);
        compile_.SetCodePosition(savedCode);
        return false;
    }
    const std::string folded = platform::AnsiUpperCase(word);
    // A keyword standing where a term is due means the operand is missing: "a and or b" fails here
    // at "or".
    for (const std::string& k : keywords_)
        if (!k.empty() && platform::AnsiUpperCase(k) == folded) Fail(wiMissingString);
    EmitText(word);
    return true;
}

void TCompiler::RequireTerm() {
    if (!Term()) Fail(wiMissingString);
}

void TCompiler::QuotedText(char quote) {
    TCharSet inside = RangeSet(32, 255);
    inside.reset(static_cast<unsigned char>(quote));
    std::string text;
    compile_.SetSkipBlanks(false);
    while (text.size() <= kMaxText && compile_.Accept(inside)) text += compile_.LastChar();
    // A text of more than 256 characters also ends here, as the loop stops before its closing
    // quote.
    const bool closed = compile_.Accept(CharSet(std::string_view(&quote, 1)));
    compile_.SetSkipBlanks(true);
    if (!closed) Fail(wiMissingQuote);
    EmitText(text);
    compile_.EmitCode(scPhrase);
}

void TCompiler::Compile() {
    // A compile that failed inside parentheses left the count raised.
    nesting_ = 0;
    Expression();
    if (compile_.ReadPosition() <= static_cast<int>(compile_.Source().size())) Fail(wiSyntaxError);
    compile_.EmitCode(scEnd);
}

// "and" and "or" rank equally and group from the left: "a or b and c" gives a, b, or, c, and.
void TCompiler::Expression() {
    NotExpr();
    for (;;) {
        std::uint8_t op = 0;
        if (Keyword(0))
            op = scAnd;
        else if (Keyword(1))
            op = scOr;
        if (op != 0) {
            NotExpr();
            // "near" binds tighter than the pending operator: "a and b near c" gives a, b, c,
            // near, and. The last code is a push only after a bare term, so a phrase, a group or
            // an earlier "near" cannot be its left side.
            if (compile_.LastCode() == scPush && Keyword(4)) {
                RequireTerm();
                compile_.EmitCode(scNear);
            }
            compile_.EmitCode(op);
        } else if (Keyword(4)) {
            if (compile_.LastCode() != scPush) Fail(wiMissingString);
            RequireTerm();
            compile_.EmitCode(scNear);
        } else {
            return;
        }
    }
}

void TCompiler::NotExpr() {
    if (Keyword(2)) {
        LikeExpr();
        compile_.EmitCode(scNot);
    } else {
        LikeExpr();
    }
}

void TCompiler::LikeExpr() {
    if (Keyword(3)) {
        RequireTerm();
        compile_.EmitCode(scLike);
    } else {
        Primary();
    }
}

void TCompiler::Primary() {
    if (compile_.Accept(quotes_))
        QuotedText(compile_.LastChar());
    else
        Factor();
}

void TCompiler::Factor() {
    if (compile_.Accept(CharSet("("))) {
        // Expression calls itself through here alone, so this limit also bounds the depth of the
        // call stack.
        if (++nesting_ > kMaxNesting) Fail(wiCodeArrayFull);
        Expression();
        if (!compile_.Accept(CharSet(")"))) Fail(wiMissingParenthesis);
        compile_.EmitCode(scGroup);
        --nesting_;
    } else {
        RequireTerm();
    }
}

}  // namespace search
