#pragma once
// The search language compiler: turns a query such as
//     sea near boat and (sky or 'red car') and not like house
// into postfix code that TwiExecutor runs.
//
// Code bytes: 1 push a text (its bytes, then a 0 byte), 2 and, 3 or, 4 not, 5 phrase (after the
// push of a quoted text), 6 near, 7 like, 8 end of a parenthesised group, 255 end of code.
// Operators follow their operands; texts are upper-cased by the fixed Windows-1252 case table
// and never contain a 0 byte.
//
// Grammar (K0..K4 are the keywords by position: and, or, not, like, near):
//   Query      := Expression, then nothing left over (not even a blank)        [255]
//   Expression := NotExpr { (K0|K1) NotExpr [K4 Term [6]] [2|3] | K4 Term [6] }
//   NotExpr    := K2 LikeExpr [4] | LikeExpr
//   LikeExpr   := K3 Term [7] | Primary
//   Primary    := quoted text [1 text 0][5] | Factor
//   Factor     := "(" Expression ")" [8] | Term
// "and" and "or" share one precedence and group from the left; "near" joins two plain words.
// Errors raise EExpression with the message number as code; the compile stops at once and the
// read position and the has-operators flag stay readable.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "search/words/WordRules.h"

namespace search {

// Code bytes of the search language.
enum TSearchCode : std::uint8_t {
    scPush = 1,
    scAnd = 2,
    scOr = 3,
    scNot = 4,
    scPhrase = 5,
    scNear = 6,
    scLike = 7,
    scGroup = 8,
    scEnd = 255,
};

// The code buffer of a compile.
class TAbstractCompile {
public:
    virtual ~TAbstractCompile() = default;

    // Bytes emitted so far.
    std::uint16_t CodePosition() const noexcept { return codePosition_; }
    std::uint16_t BufferSize() const noexcept { return bufferSize_; }
    // The emitted code.
    std::string Code() const { return std::string(code_.begin(), code_.begin() + codePosition_); }

protected:
    explicit TAbstractCompile(std::uint16_t size) : code_(std::size_t{size} + 1, 0), bufferSize_(size) {}

    std::vector<std::uint8_t> code_;   // size + 1 bytes
    std::uint16_t codePosition_ = 0;
    std::uint16_t bufferSize_;
};

// The scanner and code emitter over one query text.
class TCompile : public TAbstractCompile {
public:
    // A scanner whose code may fill size + 1 bytes; none for a size above 65534.
    static std::unique_ptr<TCompile> Create(int size);

    // The query; the read position goes to 1.
    void SetSource(std::string_view text);
    const std::string& Source() const noexcept { return source_; }

    bool UpperCase() const noexcept { return upperCase_; }
    bool SkipBlanks() const noexcept { return skipBlanks_; }
    void SetSkipBlanks(bool value) noexcept { skipBlanks_ = value; }
    // True once any code other than 1 has been emitted.
    bool HasOperators() const noexcept { return hasOperators_; }
    std::uint8_t LastCode() const noexcept { return lastCode_; }
    char LastChar() const noexcept { return lastChar_; }
    // 1-based; past the last character once the whole query is read.
    int ReadPosition() const noexcept { return readPosition_; }
    void SetReadPosition(int position) noexcept { readPosition_ = position; }
    void SetCodePosition(std::uint16_t position) noexcept { codePosition_ = position; }

    // The character at the read position (a tab as a blank, upper-cased while UpperCase is on);
    // 0 past the end.
    char Current() const noexcept;
    // Skips blanks first when SkipBlanks is on; remembers the current character as LastChar; when
    // it belongs to the set, moves past it and returns true.
    bool Accept(const TCharSet& set);
    // Appends bytes; 30494 "Code array full" when they would not fit.
    void Emit(const void* bytes, std::size_t n);
    // Appends an operator or push code and notes it as the last code emitted.
    void EmitCode(std::uint8_t code);

private:
    explicit TCompile(std::uint16_t size) : TAbstractCompile(size) {}

    bool upperCase_ = true;
    bool skipBlanks_ = true;
    bool hasOperators_ = false;
    char lastChar_ = 0;
    std::uint8_t lastCode_ = 0;
    std::string source_;
    int readPosition_ = 1;
};

// The parser over a TCompile.
class TCompiler {
public:
    static constexpr std::size_t kKeywordCount = 5;  // and, or, not, like, near
    static constexpr std::size_t kMaxKeyword = 32;
    // The deepest nesting of parentheses compiled. Each level costs the parser a few stack frames,
    // so a query of many thousands of "(" would end the program; one level deeper is refused with
    // 30494 "Code array full", the read position just after the "(" that went too deep.
    static constexpr int kMaxNesting = 1024;

    // compile is not owned and must outlive the parser.
    explicit TCompiler(TCompile& compile);

    // Null restores "and", "or", "not", "like", "near"; otherwise the words by position (missing
    // positions stay empty and are never recognised). Keywords are upper-cased (ASCII only).
    void SetTokens(const std::vector<std::string>* tokens);
    const std::array<std::string, kKeywordCount>& Tokens() const noexcept { return keywords_; }

    // Parses the whole query and emits its code, ending with 255; raises EExpression.
    void Compile();

private:
    bool Keyword(std::size_t index);
    bool ReadWord(std::string& word);
    bool Term();
    void RequireTerm();
    void QuotedText(char quote);
    void EmitText(const std::string& text);
    void Expression();
    void NotExpr();
    void LikeExpr();
    void Primary();
    void Factor();

    TCompile& compile_;
    TCharSet quotes_;
    std::string lastKeyword_;
    std::array<std::string, kKeywordCount> keywords_;
    int nesting_ = 0;  // parentheses open at the read position
};

}  // namespace search
