/*
 * Recursive-descent parser with one token of look-ahead: ReadToken cuts the next token out of the
 * text, and one method per grammar level turns tokens into nodes added through expr_. The
 * constructor runs the whole course: it loads the first token, parses from the loosest-binding
 * level down, checks that nothing is left over and has the buffer written from the root. Each
 * parse method expects the first token of its construct to be current and returns with the token
 * after it current, and its callers rely on both.
 */
#include "engine/filter/ExprParser.h"

#include "engine/filter/FilterBuffer.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/base/DatabaseError.h"

namespace engine {
namespace {

// A text literal keeps this many characters while it is read; the buffer writer keeps 255.
constexpr std::size_t kLiteralReadLimit = 256;

bool IsAsciiLetter(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }

// Bytes 0x81-0xFE are accepted only in first place, since ContinuesSymbol refuses them; a name
// with such a byte further in must be written in brackets.
bool StartsSymbol(unsigned char c) noexcept {
    return IsAsciiLetter(c) || c == '_' || (c >= 0x81 && c <= 0xFE);
}
bool ContinuesSymbol(unsigned char c) noexcept {
    return IsAsciiLetter(c) || IsDigit(c) || c == '_';
}
bool ContinuesNumber(unsigned char c) noexcept {
    return IsDigit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

// The opNone given for any other token is how ParseRelation learns that no comparison follows.
std::uint32_t RelationOperator(TExprParser::TTokenKind kind) noexcept {
    using K = TExprParser::TTokenKind;
    switch (kind) {
        case K::Equal: return opEqual;
        case K::NotEqual: return opNotEqual;
        case K::GreaterOrEqual: return opGreaterOrEqual;
        case K::LessOrEqual: return opLessOrEqual;
        case K::Greater: return opGreater;
        case K::Less: return opLess;
        default: return opNone;
    }
}

}  // namespace

TExprParser::TExprParser(platform::TDataSet& dataSet, std::string_view text,
                         platform::TFilterOptions options)
    : expr_(std::make_unique<TFilterExpr>(dataSet, options)),
      text_(text.substr(0, text.find('\0'))),
      trueWord_(platform::STextTrue),
      falseWord_(platform::STextFalse) {
    // The parse methods look at the current token before they read another, so the first one must
    // be loaded here.
    ReadToken();
    const TExprNode* root = ParseOr();
    // ParseOr returns without an error at the first token it cannot use. In "A = 1 B" that is B,
    // which would be dropped silently without this check.
    if (tokenKind_ != TTokenKind::End) platform::DatabaseError(platform::SExprTermination);
    expr_->BuildBuffer(root);
}

TExprParser::~TExprParser() = default;

void TExprParser::ReadToken() {
    token_.clear();
    // The cast matters where char is signed: bytes above 0x7F would be negative there and be
    // skipped as blanks.
    while (position_ < text_.size() && static_cast<unsigned char>(text_[position_]) <= 32)
        ++position_;
    tokenStart_ = position_;
    if (position_ >= text_.size()) {
        tokenKind_ = TTokenKind::End;
        return;
    }
    const auto c = static_cast<unsigned char>(text_[position_]);
    if (StartsSymbol(c)) {
        std::size_t end = position_ + 1;
        while (end < text_.size() && ContinuesSymbol(static_cast<unsigned char>(text_[end])))
            ++end;
        token_.assign(text_, position_, end - position_);
        position_ = end;
        tokenKind_ = TTokenKind::Symbol;
        return;
    }
    switch (c) {
        case '[': {
            // The name ends at the first closing bracket, so it cannot contain one; blanks and
            // keywords inside are kept as plain text.
            const std::size_t close = text_.find(']', position_ + 1);
            if (close == std::string::npos) platform::DatabaseError(platform::SExprNameError);
            token_.assign(text_, position_ + 1, close - position_ - 1);
            position_ = close + 1;
            tokenKind_ = TTokenKind::Name;
            return;
        }
        case '\'': {
            std::size_t p = position_ + 1;
            for (;;) {
                if (p >= text_.size()) platform::DatabaseError(platform::SExprStringError);
                if (text_[p] == '\'') {
                    if (p + 1 < text_.size() && text_[p + 1] == '\'') {
                        ++p;  // two apostrophes: one apostrophe, the literal goes on
                    } else {
                        break;
                    }
                }
                // Past the limit characters are dropped but the scan goes on, so the closing
                // apostrophe is still found and position_ lands behind it.
                if (token_.size() < kLiteralReadLimit) token_.push_back(text_[p]);
                ++p;
            }
            position_ = p + 1;
            tokenKind_ = TTokenKind::Literal;
            return;
        }
        case '(':
        case ')':
        case '=':
            token_.assign(1, static_cast<char>(c));
            ++position_;
            tokenKind_ = c == '(' ? TTokenKind::LParen
                                  : (c == ')' ? TTokenKind::RParen : TTokenKind::Equal);
            return;
        case '<':
        case '>': {
            // The constructor cut the text at its first zero byte, so '\0' can only mean that
            // nothing follows, and it matches neither second character.
            const char next = position_ + 1 < text_.size() ? text_[position_ + 1] : '\0';
            if (next == '=') {
                tokenKind_ = c == '<' ? TTokenKind::LessOrEqual : TTokenKind::GreaterOrEqual;
            } else if (c == '<' && next == '>') {
                tokenKind_ = TTokenKind::NotEqual;
            } else {
                tokenKind_ = c == '<' ? TTokenKind::Less : TTokenKind::Greater;
            }
            const std::size_t length = tokenKind_ == TTokenKind::Less ||
                                               tokenKind_ == TTokenKind::Greater
                                           ? 1
                                           : 2;
            token_.assign(text_, position_, length);
            position_ += length;
            return;
        }
        default:
            break;
    }
    // A minus sign belongs to the number, as there is no arithmetic: "A-1" gives the symbol A and
    // the literal -1, and the constructor then refuses the leftover. A number cannot start with
    // "+" or ".".
    if (c == '-' || IsDigit(c)) {
        std::size_t end = position_ + 1;
        while (end < text_.size() && ContinuesNumber(static_cast<unsigned char>(text_[end])))
            ++end;
        token_.assign(text_, position_, end - position_);
        position_ = end;
        tokenKind_ = TTokenKind::Literal;
        return;
    }
    platform::DatabaseErrorFmt(platform::SExprInvalidChar, {std::string(1, static_cast<char>(c))});
}

// The loop makes chains group to the left: A OR B OR C becomes (A OR B) OR C, so each further
// operator makes the tree one level deeper without touching depth_.
TExprNode* TExprParser::ParseOr() {
    TExprNode* left = ParseAnd();
    while (IsKeyword("OR")) {
        ReadToken();
        TExprNode* right = ParseAnd();
        left = expr_->AddNode(TExprNodeKind::Operator, opOr, {}, left, right);
    }
    return left;
}

// Called from below ParseOr, so AND binds tighter: X OR Y AND Z becomes X OR (Y AND Z).
TExprNode* TExprParser::ParseAnd() {
    TExprNode* left = ParseNot();
    while (IsKeyword("AND")) {
        ReadToken();
        TExprNode* right = ParseNot();
        left = expr_->AddNode(TExprNodeKind::Operator, opAnd, {}, left, right);
    }
    return left;
}

// NOT covers a whole relation, so NOT A = 1 means NOT (A = 1). A second NOT directly after the
// first reaches ParsePrimary, which takes it as a field name.
TExprNode* TExprParser::ParseNot() {
    if (IsKeyword("NOT")) {
        ReadToken();
        TExprNode* operand = ParseRelation();
        return expr_->AddNode(TExprNodeKind::Operator, opNot, {}, operand, nullptr);
    }
    return ParseRelation();
}

TExprNode* TExprParser::ParseRelation() {
    TExprNode* left = ParsePrimary();
    // The operator must be taken before ReadToken replaces tokenKind_. Only one is accepted: in A
    // = B = C the second "=" stays current for the caller to refuse.
    const std::uint32_t op = RelationOperator(tokenKind_);
    if (op == opNone) return left;
    ReadToken();
    TExprNode* right = ParsePrimary();
    return expr_->AddNode(TExprNodeKind::Operator, op, {}, left, right);
}

// Leaves and parentheses share the ReadToken at the end, so each branch must leave the last token
// of its primary current.
TExprNode* TExprParser::ParsePrimary() {
    TExprNode* node = nullptr;
    switch (tokenKind_) {
        case TTokenKind::Symbol:
            if (IsKeyword("NULL")) {
                node = expr_->AddNode(TExprNodeKind::Constant, opNone, platform::Variant::Null(),
                                      nullptr, nullptr);
            } else if (IsKeyword(trueWord_)) {
                node = expr_->AddNode(TExprNodeKind::Constant, opNone, platform::Variant(1),
                                      nullptr, nullptr);
            } else if (IsKeyword(falseWord_)) {
                node = expr_->AddNode(TExprNodeKind::Constant, opNone, platform::Variant(0),
                                      nullptr, nullptr);
            } else {
                node = expr_->AddNode(TExprNodeKind::Field, opNone, platform::Variant(token_),
                                      nullptr, nullptr);
            }
            break;
        case TTokenKind::Name:
            node = expr_->AddNode(TExprNodeKind::Field, opNone, platform::Variant(token_), nullptr,
                                  nullptr);
            break;
        case TTokenKind::Literal:
            node = expr_->AddNode(TExprNodeKind::Constant, opNone, platform::Variant(token_),
                                  nullptr, nullptr);
            break;
        case TTokenKind::LParen:
            // Counts parentheses open at once, not in total, and so bounds the recursion through
            // ParseOr: the 1024th nested one passes, the 1025th raises before descending.
            if (++depth_ > kMaxFilterDepth) platform::DatabaseError(SExprTooComplex);
            ReadToken();
            node = ParseOr();
            if (tokenKind_ != TTokenKind::RParen)
                platform::DatabaseErrorFmt(platform::SExprNoRParen, {TokenText()});
            --depth_;
            break;
        default:
            platform::DatabaseErrorFmt(platform::SExprExpected, {TokenText()});
    }
    ReadToken();
    return node;
}

// The kind test keeps 'OR' in apostrophes and [OR] in brackets from acting as keywords, though
// their token_ is the same.
bool TExprParser::IsKeyword(std::string_view word) const noexcept {
    return tokenKind_ == TTokenKind::Symbol && platform::CompareText(token_, word) == 0;
}

std::string TExprParser::TokenText() const {
    if (token_.empty()) return platform::SExprNothing;
    return "'" + token_ + "'";
}

}  // namespace engine
