// The search language: queries compile to the expected postfix code byte for byte, errors stop at
// the right place with the right message number, and the symbolic executor shows the operand
// stack the search would work on.

#include <gtest/gtest.h>

#include "search/query/Compiler.h"
#include "search/query/WiExecutor.h"
#include "search/words/WordIndexErrors.h"

namespace search {
namespace {

// Code written readably: texts as words, codes as numbers: "1 DREAM 0, 255".
std::string Readable(const std::string& code) {
    // Walks the code byte by byte. It relies on each pushed text ending in a zero byte, as the
    // code of a successful compile does.
    std::string out;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(code[i]);
        if (!out.empty()) out += ", ";
        out += std::to_string(c);
        // A push is followed by its text and a zero byte, so the bytes 1, 'A', 0, 2, 255 come out
        // as "1 A 0, 2, 255". Without this branch the letters would be printed as numbers.
        if (c == scPush) {
            const std::size_t end = code.find('\0', i + 1);
            // An empty text leaves two spaces in a row, which is why the case '' expects "1  0, 5,
            // 255".
            out += " " + code.substr(i + 1, end - i - 1) + " 0";
            // Lands on the zero byte; the loop's own step then moves on to the next code.
            i = end;
        }
    }
    return out;
}

// What one compile left behind. Code stays empty after an error and error stays 0 after a success;
// the other two are filled either way.
struct Outcome {
    std::string code;        // readable code when compiled
    int error = 0;           // message number when it failed
    bool hasOperators = false;
    int stop = 0;            // read position reached
};

// Compiles with a scanner and compiler of its own, so no case affects the next. The size must be
// one that TCompile::Create accepts, because the result is used without a null check. Only
// EExpression becomes an error number; another exception fails the test.
Outcome Compile(const std::string& query, const std::vector<std::string>* tokens = nullptr, int size = 1023) {
    auto scanner = TCompile::Create(size);
    scanner->SetSource(query);
    TCompiler compiler(*scanner);
    compiler.SetTokens(tokens);
    Outcome out;
    try {
        compiler.Compile();
        out.code = Readable(scanner->Code());
    } catch (const EExpression& e) {
        out.error = e.ErrorCode();
    }
    // Read after the catch, so that a failed compile also reports its operators and how far it
    // read.
    out.hasOperators = scanner->HasOperators();
    out.stop = scanner->ReadPosition();
    return out;
}

TEST(SearchCompiler, CompilesToPostfixCode) {
    // Operands come before their operator: 2 is and, 3 or, 4 not, 5 a quoted text, 6 near, 7 like,
    // 8 a closed group, 255 the end. And and or rank equally and run left to right, so "a or b and
    // c" joins A and B first; near binds tighter, so "a and b near c" emits 6 before 2.
    const struct {
        const char* query;
        const char* code;
    } cases[] = {
        {"dream", "1 DREAM 0, 255"},
        {"dream and water", "1 DREAM 0, 1 WATER 0, 2, 255"},
        {"not (fly or fall)", "1 FLY 0, 1 FALL 0, 3, 8, 4, 255"},
        {"'red car' or like house", "1 RED CAR 0, 5, 1 HOUSE 0, 7, 3, 255"},
        {"sea near boat and sky", "1 SEA 0, 1 BOAT 0, 6, 1 SKY 0, 2, 255"},
        {"a or b and c", "1 A 0, 1 B 0, 3, 1 C 0, 2, 255"},
        {"a and b near c", "1 A 0, 1 B 0, 1 C 0, 6, 2, 255"},
        {"a AND b", "1 A 0, 1 B 0, 2, 255"},
        {"a And b", "1 A 0, 1 B 0, 2, 255"},
        {"a\tand\tb", "1 A 0, 1 B 0, 2, 255"},
        {"nearby", "1 NEARBY 0, 255"},
        {"ornate or andes", "1 ORNATE 0, 1 ANDES 0, 3, 255"},
        {"a and(b)", "1 A 0, 1 B 0, 8, 2, 255"},
        {"don't", "1 DON'T 0, 255"},
        {"\"it's\"", "1 IT'S 0, 5, 255"},
        {"''", "1  0, 5, 255"},
        {"caf\xe9", "1 CAF\xc9 0, 255"},
        {"  dream", "1 DREAM 0, 255"},
        {"like fly*", "1 FLY* 0, 7, 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const Outcome out = Compile(c.query);
        EXPECT_EQ(out.error, 0);
        EXPECT_EQ(out.code, c.code);
    }
}

TEST(SearchCompiler, ErrorsStopWithTheirNumberAndPosition) {
    // In these cases hasOperators is true where some code other than a push was finished before
    // the stop: "a and b c" had its and, "a and" did not, and a closed group or a quoted text
    // counts too. Near wants a plain word on its left, so a group, a quoted text or an earlier
    // near is refused there. Where the text runs out inside an expression, the stop is one past
    // its length: "a and" has 5 characters and stops at 6.
    const struct {
        const char* query;
        int error;
        bool hasOperators;
        int stop;
    } cases[] = {
        {"a b", wiSyntaxError, false, 2},
        {"a and b c", wiSyntaxError, true, 8},
        {"(a b)", wiMissingParenthesis, false, 4},
        {"()", wiMissingString, false, 2},
        {"a and", wiMissingString, false, 6},
        {"a near b near c", wiMissingString, true, 14},
        {"(a) near b", wiMissingString, true, 9},
        {"not a near b", wiMissingString, true, 11},
        {"'x y' near b", wiMissingString, true, 11},
        {"and", wiMissingString, false, 4},
        {"a or or b", wiMissingString, false, 8},
        {"like and", wiMissingString, false, 9},
        {"a ", wiSyntaxError, false, 2},
        {"'red car", wiMissingQuote, false, 9},
        {"", wiMissingString, false, 1},
        {"(a", wiMissingParenthesis, false, 3},
        {"a)", wiSyntaxError, false, 2},
        {"'a\x01'", wiMissingQuote, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const Outcome out = Compile(c.query);
        EXPECT_EQ(out.error, c.error);
        EXPECT_EQ(out.hasOperators, c.hasOperators);
        EXPECT_EQ(out.stop, c.stop);
    }
}

TEST(SearchCompiler, TextLengthsAndTheCodeBuffer) {
    EXPECT_EQ(Compile(std::string(256, 'w')).error, 0);
    // One character over the limit of 256 gives a different error for each kind: a syntax error
    // for a bare word, a missing quote for a quoted text.
    const Outcome longWord = Compile(std::string(257, 'w'));
    EXPECT_EQ(longWord.error, wiSyntaxError);
    EXPECT_EQ(longWord.stop, 257);
    EXPECT_EQ(Compile("'" + std::string(256, 'q') + "'").error, 0);
    EXPECT_EQ(Compile("'" + std::string(257, 'q') + "'").error, wiMissingQuote);

    // Four words of 253 characters with three ands emit exactly 1,024 bytes.
    const std::string w(253, 'x');
    // Each push takes 1 + 253 + 1 = 255 bytes, so four take 1,020; three ands and the end code
    // make 1,024. A buffer of size n thus holds n + 1 bytes.
    const std::string full = w + " and " + w + " and " + w + " and " + w;
    EXPECT_EQ(Compile(full).error, 0);
    // The last word grows to 254 characters, still a legal length, so it is the 1,025th byte that
    // is refused.
    EXPECT_EQ(Compile(full + "x").error, wiCodeArrayFull);
    EXPECT_EQ(Compile("a and b", nullptr, 6).error, wiCodeArrayFull);  // 8 bytes need size 7
    EXPECT_EQ(Compile("a and b", nullptr, 7).error, 0);

    EXPECT_EQ(TCompile::Create(65535), nullptr);
    EXPECT_EQ(TCompile::Create(-1), nullptr);
    // Stops the test here on null, since the next line dereferences the result.
    ASSERT_NE(TCompile::Create(65534), nullptr);
    EXPECT_EQ(TCompile::Create(65534)->BufferSize(), 65534);
}

TEST(SearchCompiler, NestingIsRefusedBeyondItsLimit) {
    // A hundred thousand "(" used to run the parser out of stack and end the program.
    const Outcome deep = Compile(std::string(100000, '('));
    // A group's code 8 follows its contents, so this query has emitted nothing yet: the depth
    // limit answers with the same number as a full buffer.
    EXPECT_EQ(deep.error, wiCodeArrayFull);
    EXPECT_EQ(deep.stop, 1026);  // just after the 1025th "("

    auto nested = [](int levels) { return std::string(levels, '(') + "a" + std::string(levels, ')'); };
    // The large buffer keeps the two causes apart: 1,024 levels emit 3 + 1,024 + 1 = 1,028 bytes,
    // more than the default size holds.
    const Outcome deepest = Compile(nested(1024), nullptr, 65534);
    EXPECT_EQ(deepest.error, 0);
    EXPECT_EQ(deepest.code.size(), std::string("1 A 0").size() + 1024 * std::string(", 8").size() + std::string(", 255").size());
    const Outcome tooDeep = Compile(nested(1025), nullptr, 65534);
    EXPECT_EQ(tooDeep.error, wiCodeArrayFull);
    EXPECT_EQ(tooDeep.stop, 1026);
    // The limit counts open parentheses, not all of them: many groups side by side are fine.
    std::string wide = "(a)";
    // 2,001 groups of 4 bytes, 2,000 ors and the end code make 10,005 bytes, hence the large
    // buffer here too.
    for (int i = 0; i < 2000; ++i) wide += " or (a)";
    EXPECT_EQ(Compile(wide, nullptr, 65534).error, 0);
}

TEST(SearchCompiler, KeywordsCanBeReplacedByPosition) {
    // The position decides the meaning: and, or, not, like, near.
    const std::vector<std::string> german = {"und", "oder", "nicht", "wie", "nahe"};
    EXPECT_EQ(Compile("a UND b oder nicht c", &german).code, "1 A 0, 1 B 0, 2, 1 C 0, 4, 3, 255");
    EXPECT_EQ(Compile("a nahe b", &german).code, "1 A 0, 1 B 0, 6, 255");
    // With the German list "and" is an ordinary word, so this fails just as "a b" does.
    EXPECT_EQ(Compile("a and b", &german).error, wiSyntaxError);
    EXPECT_EQ(Compile("und", &german).error, wiMissingString);

    const std::vector<std::string> two = {"plus", "ou"};
    EXPECT_EQ(Compile("a plus b ou c", &two).code, "1 A 0, 1 B 0, 2, 1 C 0, 3, 255");
    EXPECT_EQ(Compile("not a", &two).error, wiSyntaxError) << "a missing keyword is never recognised";

    auto scanner = TCompile::Create(1023);
    TCompiler compiler(*scanner);
    compiler.SetTokens(&german);
    // Null brings the built-in keywords back.
    compiler.SetTokens(nullptr);
    EXPECT_EQ(compiler.Tokens()[4], "NEAR");
}

// ---- symbolic executor ----

std::string CodeOf(const std::string& query) {
    // Nothing is caught here: a query that does not compile throws into the calling test.
    auto scanner = TCompile::Create(1023);
    scanner->SetSource(query);
    TCompiler compiler(*scanner);
    compiler.Compile();
    return scanner->Code();
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) out += (out.empty() ? "" : "|") + t;
    return out;
}

TEST(SymbolicExecutor, StackAfterEachCode) {
    // The end code adds no step, and a group's code 8 adds one that leaves the stack as it was.
    // When a new result appears above an older one, the older changes from ".Match Bits." to
    // ".Stack Bits."; a word pushed above a result does not cause that.
    const struct {
        const char* query;
        std::vector<std::string> steps;  // the stack after each code, bottom first
    } cases[] = {
        {"dream", {"DREAM"}},
        {"dream and water", {"DREAM", "DREAM|WATER", ".Match Bits."}},
        {"not (fly or fall)", {"FLY", "FLY|FALL", ".Match Bits.", ".Match Bits.", ".Match Bits."}},
        {"'red car' or like house",
         {"RED CAR", ".Match Bits.", ".Match Bits.|HOUSE", ".Stack Bits.|.Match Bits.", ".Match Bits."}},
        {"sea near boat and sky", {"SEA", "SEA|BOAT", ".Match Bits.", ".Match Bits.|SKY", ".Match Bits."}},
        {"a and (b or c)",
         {"A", "A|B", "A|B|C", "A|.Match Bits.", "A|.Match Bits.", ".Match Bits."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto executor = TwiExecutor::MakeExecutor();
        TExpressionStack stack;
        stack.SetCode(CodeOf(c.query));
        std::vector<std::string> steps;
        executor->OnStep = [&](TwiExecutor&) { steps.push_back(Joined(stack.Texts())); };
        executor->Execute(stack);
        EXPECT_EQ(steps, c.steps);
    }
}

TEST(SymbolicExecutor, RefusesCodeTheCompilerNeverEmits) {
    // The lengths are given because the codes contain zero bytes, at which a plain C string would
    // end. The literals are split after \x01 because a following A, B or C would be read as
    // another hex digit.
    const struct {
        const char* name;
        std::string code;
    } cases[] = {
        {"near over a result", std::string("\x01" "A\0\x01" "B\0\x02\x01" "C\0\x06\xff", 13)},
        {"like over a result", std::string("\x01" "A\0\x01" "B\0\x02\x07\xff", 9)},
        {"and without operands", std::string("\x01" "A\0\x02\xff", 5)},
        {"not on an empty stack", std::string("\x04\xff", 2)},
        {"unknown code", std::string("\x09\xff", 2)},
        {"code 0", std::string("\x00\xff", 2)},
        {"text without its end", std::string("\x01" "ABC", 4)},
        {"no end code", std::string("\x01" "A\0", 3)},
        {"empty code", std::string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto executor = TwiExecutor::MakeExecutor();
        TExpressionStack stack;
        stack.SetCode(c.code);
        EXPECT_THROW(executor->Execute(stack), EPCodeError);
    }
}

// A derived executor gets its own codes, although the base constructor cannot reach them.
class CountingExecutor : public TwiExecutor {
public:
    int pushes = 0;

protected:
    // Lets MakeExecutor construct this class through its protected constructor.
    friend class TwiExecutor;
    CountingExecutor() = default;
    void CreateCodes() override {
        // The base fills the table first; only then can the entry for scPush be replaced below.
        TwiExecutor::CreateCodes();
        class Count : public TString {
        public:
            // Keeps a reference to the executor's own counter, so the code object must not be used
            // after that executor is gone.
            explicit Count(int& n) : n_(n) {}
            void Execute(TExpressionStack& stack) override {
                ++n_;
                // The real push must still happen, or the and and or that follow would find no
                // operands and throw.
                TString::Execute(stack);
            }

        private:
            int& n_;
        };
        SetCode(scPush, std::make_unique<Count>(pushes));
    }
};

TEST(SymbolicExecutor, DerivedExecutorsFillTheirOwnTable) {
    auto executor = TwiExecutor::MakeExecutor<CountingExecutor>();
    TExpressionStack stack;
    stack.SetCode(CodeOf("a and b or c"));
    executor->Execute(stack);
    // One push for each of the three words; and and or are separate codes and are not counted.
    EXPECT_EQ(executor->pushes, 3);
    EXPECT_EQ(Joined(stack.Texts()), ".Match Bits.");
}

}  // namespace
}  // namespace search
