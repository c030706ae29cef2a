#pragma once
// TwiExecutor with its family: the operand stack and the code objects, kept together because
// the codes exist only to run on this executor's stack.
//
// Running compiled search code (see Compiler.h) on an operand stack.
//
// TwiExecutor holds one code object per code byte 0..10 and runs the code from its first byte to
// the end code 255, calling each byte's object with the stack. Its own table holds symbolic codes
// that only keep names on the stack (".Match Bits." for the current result, ".Stack Bits." for a
// result copied aside), which shows the shape of a search without any words table; the search
// dictionary's executor fills the table with the operations that do the work.
//
// An executor is made by MakeExecutor<T>(), which constructs it and then lets CreateCodes fill
// the table, so a derived executor gets its own codes.
//
// Code that the compiler never emits (an unknown code byte, a text without its 0 byte, a code
// without its end, an operator without its operands, a near or like over a result) raises
// EPCodeError instead of running on.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "search/words/StBits.h"

namespace search {

class TSearchDictionary;

// The names the stack uses for results.
inline constexpr std::string_view kMatchBits = ".Match Bits.";
inline constexpr std::string_view kStackBits = ".Stack Bits.";

// One operand: a text, and for a result copied aside its bits.
struct TStackEntry {
    std::string Text;
    std::unique_ptr<TStBits> Bits;
};

class TExpressionStack {
public:
    // The code to run; the position goes to 0.
    void SetCode(std::string code);
    const std::string& Code() const noexcept { return code_; }
    std::size_t Position() const noexcept { return position_; }
    void SetPosition(std::size_t position) noexcept { position_ = position; }

    // The operands; the top is the last entry.
    std::vector<TStackEntry>& Entries() noexcept { return entries_; }
    const std::vector<TStackEntry>& Entries() const noexcept { return entries_; }
    std::size_t Depth() const noexcept { return entries_.size(); }
    void Push(std::string text) { entries_.push_back(TStackEntry{std::move(text), nullptr}); }
    // The entry depth places below the top (0 = the top); EPCodeError when there is none.
    TStackEntry& FromTop(std::size_t depth);
    // Removes the top entry; EPCodeError when empty.
    void Pop();
    // The lowest entry with that text, or -1.
    int IndexOf(std::string_view text) const noexcept;
    // The texts, bottom first.
    std::vector<std::string> Texts() const;

    // The search dictionary that runs this stack (not owned; null for symbolic runs).
    TSearchDictionary* Dictionary() const noexcept { return dictionary_; }
    void SetDictionary(TSearchDictionary* dictionary) noexcept { dictionary_ = dictionary; }

private:
    std::string code_;
    std::size_t position_ = 0;
    std::vector<TStackEntry> entries_;
    TSearchDictionary* dictionary_ = nullptr;
};

// The operation of one code byte.
class TCodes {
public:
    virtual ~TCodes() = default;
    virtual void Execute(TExpressionStack& stack) = 0;
};

// Does nothing (the end of a group in the search's table).
class TPush : public TCodes {
public:
    void Execute(TExpressionStack&) override {}
};

// Symbolic codes.
// Code 1: pushes the text that follows (upper-cased) and moves the position onto its 0 byte.
class TString : public TCodes {
public:
    void Execute(TExpressionStack& stack) override;
};
// Codes 2 and 3: rename the first ".Match Bits." to ".Stack Bits.", then replace the two top
// entries by ".Match Bits.".
class TAnd : public TCodes {
public:
    void Execute(TExpressionStack& stack) override;
};
class TOr : public TAnd {};
// Codes 4, 5 and 8: rename as above, then replace the top entry by ".Match Bits.".
class TNot : public TCodes {
public:
    void Execute(TExpressionStack& stack) override;
};
class TPhrase : public TNot {};
// Code 6: two plain words (a ".Match Bits." operand raises EPCodeError) become ".Match Bits.".
class TNear : public TCodes {
public:
    void Execute(TExpressionStack& stack) override;
};
// Code 7: one plain word (else EPCodeError); rename as above, then it becomes ".Match Bits.".
class TLike : public TCodes {
public:
    void Execute(TExpressionStack& stack) override;
};

// Renames the lowest ".Match Bits." entry to ".Stack Bits.".
void RenameMatchBits(TExpressionStack& stack);
// Replaces the top count entries by one ".Match Bits." entry; EPCodeError when there are fewer.
void ReplaceByMatchBits(TExpressionStack& stack, std::size_t count);

class TwiExecutor {
public:
    static constexpr std::size_t kCodeCount = 11;

    virtual ~TwiExecutor() = default;

    // Constructs T and fills its code table through T's CreateCodes.
    template <class T = TwiExecutor, class... Args>
    static std::unique_ptr<T> MakeExecutor(Args&&... args) {
        std::unique_ptr<T> executor(new T(std::forward<Args>(args)...));
        executor->CreateCodes();
        return executor;
    }

    // Runs stack's code from its position up to the end code 255.
    void Execute(TExpressionStack& stack);

    // Called after every code with the executor.
    std::function<void(TwiExecutor&)> OnStep;

    TCodes* Code(std::size_t index) const noexcept { return index < kCodeCount ? codes_[index].get() : nullptr; }

protected:
    TwiExecutor() = default;
    // Fills the table; this one with the symbolic codes.
    virtual void CreateCodes();
    void SetCode(std::size_t index, std::unique_ptr<TCodes> code) { codes_.at(index) = std::move(code); }

private:
    std::array<std::unique_ptr<TCodes>, kCodeCount> codes_{};
};

}  // namespace search
