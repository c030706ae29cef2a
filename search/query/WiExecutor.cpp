/*
 * Runs compiled search code as a stack machine: TwiExecutor::Execute reads a code byte at the
 * stack's position, lets that byte's object change the operands, and steps on until the end code.
 * The codes here compute no matches; they only rewrite entry names, so the texts left on the stack
 * show how a search is put together. Code and position live in the TExpressionStack, so SetCode
 * must come before each run.
 */
#include "search/query/WiExecutor.h"

#include "platform/core/CodePage.h"
#include "search/query/Compiler.h"
#include "search/words/WordIndexErrors.h"

namespace search {

namespace {
[[noreturn]] void BadCode(const char* what) { throw EPCodeError(what, wiGeneralError); }
}  // namespace

// ---- TExpressionStack ----

void TExpressionStack::SetCode(std::string code) {
    // Operands already on the stack stay; only the code and the position are replaced.
    code_ = std::move(code);
    position_ = 0;
}

TStackEntry& TExpressionStack::FromTop(std::size_t depth) {
    // This check also keeps the unsigned subtraction below from wrapping.
    if (depth >= entries_.size()) BadCode("Operand missing on the expression stack");
    return entries_[entries_.size() - 1 - depth];
}

void TExpressionStack::Pop() {
    if (entries_.empty()) BadCode("Operand missing on the expression stack");
    entries_.pop_back();
}

int TExpressionStack::IndexOf(std::string_view text) const noexcept {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Text == text) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> TExpressionStack::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(entries_.size());
    for (const TStackEntry& e : entries_) texts.push_back(e.Text);
    return texts;
}

// ---- symbolic codes ----

void RenameMatchBits(TExpressionStack& stack) {
    const int at = stack.IndexOf(kMatchBits);
    if (at >= 0) stack.Entries()[static_cast<std::size_t>(at)].Text = kStackBits;
}

void ReplaceByMatchBits(TExpressionStack& stack, std::size_t count) {
    // Checked before the first Pop, so a shortage leaves the entries as they were.
    if (stack.Depth() < count) BadCode("Operand missing on the expression stack");
    for (std::size_t i = 0; i < count; ++i) stack.Pop();
    stack.Push(std::string(kMatchBits));
}

void TString::Execute(TExpressionStack& stack) {
    const std::string& code = stack.Code();
    const std::size_t start = stack.Position() + 1;
    const std::size_t end = code.find('\0', start);
    // Reached also when the push code is the last byte, as the search then starts at the code's
    // end.
    if (end == std::string::npos) BadCode("Text without its end in the search code");
    stack.Push(platform::AnsiUpperCase(std::string_view(code).substr(start, end - start)));
    // Stays on the 0 byte because Execute adds 1 after each code: with the push at 0 and "cat" in
    // 1 to 3, this sets 4 and the next code is read at 5.
    stack.SetPosition(end);
}

void TAnd::Execute(TExpressionStack& stack) {
    if (stack.Depth() < 2) BadCode("Operand missing on the expression stack");
    // Matters when the earlier result lies below both operands: ".Match Bits.", "A", "B" becomes
    // ".Stack Bits.", ".Match Bits.", so the new result keeps its own name.
    RenameMatchBits(stack);
    ReplaceByMatchBits(stack, 2);
}

void TNot::Execute(TExpressionStack& stack) {
    if (stack.Depth() < 1) BadCode("Operand missing on the expression stack");
    RenameMatchBits(stack);
    ReplaceByMatchBits(stack, 1);
}

void TNear::Execute(TExpressionStack& stack) {
    // FromTop raises the error for a missing operand, so no depth check is needed here.
    if (stack.FromTop(0).Text == kMatchBits || stack.FromTop(1).Text == kMatchBits)
        BadCode("Near needs two words");
    ReplaceByMatchBits(stack, 2);
}

void TLike::Execute(TExpressionStack& stack) {
    if (stack.FromTop(0).Text == kMatchBits) BadCode("Like needs a word");
    RenameMatchBits(stack);
    ReplaceByMatchBits(stack, 1);
}

// ---- TwiExecutor ----

void TwiExecutor::CreateCodes() {
    SetCode(scPush, std::make_unique<TString>());
    SetCode(scAnd, std::make_unique<TAnd>());
    SetCode(scOr, std::make_unique<TOr>());
    SetCode(scNot, std::make_unique<TNot>());
    SetCode(scPhrase, std::make_unique<TPhrase>());
    SetCode(scNear, std::make_unique<TNear>());
    SetCode(scLike, std::make_unique<TLike>());
    SetCode(scGroup, std::make_unique<TPhrase>());
}

void TwiExecutor::Execute(TExpressionStack& stack) {
    const std::string& code = stack.Code();
    for (;;) {
        if (stack.Position() >= code.size()) BadCode("Search code without its end");
        // Unsigned, so that end code 255 compares equal even where char is signed.
        const auto byte = static_cast<std::uint8_t>(code[stack.Position()]);
        if (byte == scEnd) return;
        TCodes* operation = Code(byte);
        if (operation == nullptr) BadCode("Unknown search code");
        operation->Execute(stack);
        if (OnStep) OnStep(*this);
        stack.SetPosition(stack.Position() + 1);
    }
}

}  // namespace search
