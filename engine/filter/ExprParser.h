#pragma once
// TExprParser: turns a data set's filter text into an expression buffer (FilterBuffer.h).
//
// The language, highest level first (keywords in any letter case, never in brackets):
//   or-condition   := and-condition { OR and-condition }
//   and-condition  := not-condition { AND not-condition }
//   not-condition  := NOT relation | relation          (NOT cannot be repeated)
//   relation       := primary [ ("=" | "<>" | ">" | "<" | ">=" | "<=") primary ]
//   primary        := NULL | True | False | name | [any name] | 'text' | number
//                   | "(" or-condition ")"
// A name is a letter, "_" or a byte 0x81-0xFE followed by letters, digits and "_"; a number is
// "-" or a digit followed by any of "+-.0123456789Ee", kept as text and converted only against
// the field it is compared with ("1-2" and "1e5" are one token each). Inside a text two
// apostrophes stand for one; at most 256 characters are read and 255 kept. Blanks and control
// characters separate tokens; a zero byte ends the text.
//
// Construction does the whole job: it raises EDatabaseError with the filter texts of DBConsts.h
// (or the errors of TFilterExpr) for a malformed text, and otherwise holds the finished buffer
// for the caller to copy.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/filter/FilterExpr.h"
#include "platform/db/base/DBTypes.h"

namespace platform {
class TDataSet;
}

namespace engine {

class TExprParser {
public:
    enum class TTokenKind : std::uint8_t {
        End = 0,
        Symbol = 1,
        Name = 2,  // a bracketed name
        Literal = 3,
        LParen = 4,
        RParen = 5,
        Equal = 6,
        NotEqual = 7,
        GreaterOrEqual = 8,
        LessOrEqual = 9,
        Greater = 10,
        Less = 11,
    };

    // Parses text against dataSet's fields under options and writes the buffer. The data set
    // must outlive the parser.
    TExprParser(platform::TDataSet& dataSet, std::string_view text,
                platform::TFilterOptions options);
    ~TExprParser();
    TExprParser(const TExprParser&) = delete;
    TExprParser& operator=(const TExprParser&) = delete;

    // The finished buffer; valid while the parser lives.
    const std::vector<std::uint8_t>& Buffer() const noexcept { return expr_->Buffer(); }
    std::size_t BufferSize() const noexcept { return expr_->Buffer().size(); }

private:
    void ReadToken();
    TExprNode* ParseOr();
    TExprNode* ParseAnd();
    TExprNode* ParseNot();
    TExprNode* ParseRelation();
    TExprNode* ParsePrimary();
    // The current token is a symbol equal to word, ignoring the case of a-z.
    bool IsKeyword(std::string_view word) const noexcept;
    // The current token for messages: SExprNothing at the end, else the token in apostrophes.
    std::string TokenText() const;

    std::unique_ptr<TFilterExpr> expr_;
    std::string text_;            // up to the first zero byte
    std::size_t position_ = 0;    // scan position
    std::size_t tokenStart_ = 0;
    std::string token_;
    std::string trueWord_;
    std::string falseWord_;
    TTokenKind tokenKind_ = TTokenKind::End;
    int depth_ = 0;               // parentheses open around the current token
};

}  // namespace engine
