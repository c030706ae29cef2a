// Random queries against a brute-force evaluator over each row's words: whatever the expression
// (and, or, not, groups, prefix and "?" wildcards, phrases, near, like), the find walk visits
// exactly the rows the evaluator names, before and after rows are inserted and deleted, whether
// the texts checked by reading are read as the data set stands on each row or straight from the
// table.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/CodePage.h"
#include "search/words/WildMatcher.h"
#include "search/words/WordRules.h"
#include "tests/search/support/SearchTestSupport.h"

namespace search::testsupport {
namespace {

using TIds = std::set<std::int32_t>;

// The row's words as the index and the verification see them: cut to 20, folded.
std::vector<std::string> RowWords(const std::string& html) {
    // One-letter words stay in the list and hold their place, so "big x dog" does not contain the
    // phrase "big dog". The prefix, "?" and like evaluators leave them out by length.
    std::vector<std::string> words;
    for (const std::string& w : journal::HTMLWords(html)) words.push_back(platform::AnsiUpperCase(w.substr(0, 20)));
    return words;
}

// The two 25-letter words share their first 20 letters, so RowWords makes them one word and a
// query for either must find the rows of both. "x" and "y" occur in texts, but Pick never hands
// them to a query.
const std::vector<std::string> kVocabulary = {
    "water", "boat", "sky", "dog", "big", "cat", "house", "horse", "hose", "flying", "falling", "dream",
    "caf\xE9", "\xC9t\xE9", "na\xEFve", "fl\xFBte", "abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstzzzzz",
    "red", "road", "rider", "sea", "seat", "x", "y"};
// Words the texts never hold.
const std::vector<std::string> kAbsent = {"zebra", "quartz"};

// One random query in two forms that must mean the same: the text for the dictionary, and a
// function that works out the answer from the rows' words alone.
struct TNode {
    std::string Query;
    std::function<TIds(const std::map<std::int32_t, std::vector<std::string>>&)> Eval;
};

// Grows random expressions: Tree joins smaller trees, Leaf ends them, and both build the query
// text and its evaluator side by side. Evaluators capture by value, so a node does not depend on
// the nodes it was made from.
class Oracle {
public:
    explicit Oracle(std::mt19937& random) : random_(random) {}

    // Draws again until the word has two characters or more. An index past the vocabulary falls
    // into kAbsent: with 25 words there, 25 gives "zebra".
    std::string Pick() {
        std::uniform_int_distribution<std::size_t> d(0, kVocabulary.size() + kAbsent.size() - 1);
        for (;;) {
            const std::size_t i = d(random_);
            const std::string w = i < kVocabulary.size() ? kVocabulary[i] : kAbsent[i - kVocabulary.size()];
            if (w.size() >= 2) return w;
        }
    }

    // Kinds 0 to 4 have a form of their own. Kinds 5 and 6, and a "?" draw on a word over 20
    // characters, end as the plain word below the switch.
    TNode Leaf() {
        const int kind = static_cast<int>(random_() % 7);
        const std::string w = Pick();
        const std::string W = platform::AnsiUpperCase(w.substr(0, 20));
        switch (kind) {
        case 0: {  // prefix
            // Keeps one to three characters: "seat" cut to two gives "se*", which must find both
            // SEA and SEAT.
            const std::string prefix = w.substr(0, std::min<std::size_t>(w.size(), 1 + random_() % 3));
            const std::string P = platform::AnsiUpperCase(prefix);
            return {prefix + "*", [P](const auto& rows) {
                        return Select(rows, [&](const std::vector<std::string>& words) {
                            return std::any_of(words.begin(), words.end(), [&](const std::string& x) {
                                return x.size() >= 2 && x.compare(0, P.size(), P) == 0;
                            });
                        });
                    }};
        }
        case 1: {  // one "?"
            // The rows' words are cut to 20 characters, so a longer pattern could not be compared
            // with them.
            if (w.size() > 20) break;
            std::string pattern = w;
            pattern[random_() % w.size()] = '?';
            TWildMatcher matcher(pattern, false);
            return {pattern, [matcher](const auto& rows) {
                        return Select(rows, [&](const std::vector<std::string>& words) {
                            return std::any_of(words.begin(), words.end(),
                                               [&](const std::string& x) { return x.size() >= 2 && matcher.Matches(x); });
                        });
                    }};
        }
        case 2: {  // phrase of two or three words
            // The query keeps the full spelling, while the evaluator's copy is cut and folded like
            // the rows' words. The words must stand in this order with nothing between them.
            std::vector<std::string> phrase{w, Pick()};
            if (random_() % 2 == 0) phrase.push_back(Pick());
            std::vector<std::string> P;
            std::string text;
            for (const std::string& p : phrase) {
                P.push_back(platform::AnsiUpperCase(p.substr(0, 20)));
                text += (text.empty() ? "" : " ") + p;
            }
            return {"\"" + text + "\"", [P](const auto& rows) {
                        return Select(rows, [&](const std::vector<std::string>& words) {
                            return std::search(words.begin(), words.end(), P.begin(), P.end()) != words.end();
                        });
                    }};
        }
        case 3: {  // near
            // The words must differ after the cut as well. The dictionary finds nothing for "dog
            // near dog", but the gap test below would accept a row holding dog twice.
            std::string other = Pick();
            while (platform::AnsiUpperCase(other.substr(0, 20)) == W) other = Pick();
            const std::string O = platform::AnsiUpperCase(other.substr(0, 20));
            return {w + " near " + other, [W, O](const auto& rows) {
                        return Select(rows, [&](const std::vector<std::string>& words) {
                            for (std::size_t i = 0; i < words.size(); ++i)
                                for (std::size_t j = 0; j < words.size(); ++j) {
                                    // Distance in either direction: places 2 and 9 give 7, with
                                    // six words between, and match; 2 and 10 give 8 and do not.
                                    // The limit fits the dictionary's default near setting of 8
                                    // and has to change with it.
                                    const std::size_t gap = i > j ? i - j : j - i;
                                    if (words[i] == W && words[j] == O && gap >= 1 && gap <= 7) return true;
                                }
                            return false;
                        });
                    }};
        }
        case 4: {  // like
            const std::string code = LikenessCode(W);
            return {"like " + w, [code](const auto& rows) {
                        return Select(rows, [&](const std::vector<std::string>& words) {
                            return std::any_of(words.begin(), words.end(), [&](const std::string& x) {
                                return x.size() >= 2 && LikenessCode(x) == code;
                            });
                        });
                    }};
        }
        default:
            break;
        }
        return {w, [W](const auto& rows) {
                    return Select(rows, [&](const std::vector<std::string>& words) {
                        return std::find(words.begin(), words.end(), W) != words.end();
                    });
                }};
    }

    // Depth bounds the nesting: 0 gives a leaf and each join goes one lower, so depth 3 has at
    // most eight leaves. Operands stand in parentheses, so the evaluator needs no operator
    // precedence.
    TNode Tree(int depth) {
        const int kind = depth == 0 ? 0 : static_cast<int>(random_() % 4);
        if (kind == 0) return Leaf();
        if (kind == 1) {
            TNode inner = Tree(depth - 1);
            return {"not (" + inner.Query + ")", [inner](const auto& rows) {
                        // "not" is the complement within the rows that exist now, so a deleted row
                        // can never be expected.
                        TIds all;
                        for (const auto& [id, words] : rows) all.insert(id);
                        const TIds in = inner.Eval(rows);
                        TIds out;
                        std::set_difference(all.begin(), all.end(), in.begin(), in.end(), std::inserter(out, out.end()));
                        return out;
                    }};
        }
        // Separate statements fix the order of the draws. As two arguments of one call, their
        // order would be the compiler's choice and a seed might not replay.
        TNode a = Tree(depth - 1);
        TNode b = Tree(depth - 1);
        const bool isAnd = kind == 2;
        return {"(" + a.Query + ")" + (isAnd ? " and " : " or ") + "(" + b.Query + ")", [a, b, isAnd](const auto& rows) {
                    const TIds x = a.Eval(rows), y = b.Eval(rows);
                    TIds out;
                    if (isAnd)
                        std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::inserter(out, out.end()));
                    else
                        std::set_union(x.begin(), x.end(), y.begin(), y.end(), std::inserter(out, out.end()));
                    return out;
                }};
    }

    // Judges each row's words alone, so a phrase or near pair cannot run from one row into the
    // next.
    static TIds Select(const std::map<std::int32_t, std::vector<std::string>>& rows,
                       const std::function<bool(const std::vector<std::string>&)>& test) {
        TIds ids;
        for (const auto& [id, words] : rows)
            if (test(words)) ids.insert(id);
        return ids;
    }

private:
    std::mt19937& random_;
};

class SearchOracleTest : public SearchTest {
protected:
    std::string RandomText(std::mt19937& random) {
        std::string html = "<p>";
        const int n = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < n; ++i) {
            html += kVocabulary[random() % kVocabulary.size()];
            html += (random() % 5 == 0) ? ", " : " ";
        }
        return html + "</p>";
    }
    // Read from the table again for each round of queries, because rows are inserted and deleted
    // between rounds.
    std::map<std::int32_t, std::vector<std::string>> Truth() {
        std::map<std::int32_t, std::vector<std::string>> rows;
        for (const TTextRow& row : Rows(own_)) rows[row.Id] = RowWords(row.Html);
        return rows;
    }
    void CheckQueries(std::mt19937& random, int count) {
        Oracle oracle(random);
        const auto truth = Truth();
        int nonEmpty = 0, partial = 0;
        for (int i = 0; i < count; ++i) {
            const TNode node = oracle.Tree(static_cast<int>(random() % 4));
            const TIds expected = node.Eval(truth);
            EXPECT_EQ(Found(node.Query), expected) << "query: " << node.Query;
            nonEmpty += expected.empty() ? 0 : 1;
            partial += !expected.empty() && expected.size() < truth.size() ? 1 : 0;
        }
        // The queries must tell rows apart, or the agreement proves little.
        EXPECT_GT(nonEmpty, count / 4);
        // For 150 queries the two limits ask for at least 38 that find rows and at least 31 that
        // find some but not all. A dictionary that returned nothing, or everything, would
        // otherwise agree too often.
        EXPECT_GT(partial, count / 5);
    }
};

TEST_F(SearchOracleTest, RandomExpressionsAgreeWithBruteForce) {
    // Each run draws a new seed, and the trace prints it with a failure. To replay one, put it
    // here, with the same standard library, since uniform_int_distribution may draw differently in
    // another.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<std::int32_t> ids;
    // Two texts to a journal: i of 0 and 1 gives journal 1 with chapters -10 and -20. Insert
    // counts its chapters up from 101, so its rows cannot meet these.
    for (int i = 0; i < 60; ++i) ids.push_back(AddText(1 + i / 2, i % 2 == 0 ? -10 : -20, RandomText(random), own_));
    // Deleted rows at the start, in the middle and at the end of the numbering.
    for (std::int32_t id : {ids[0], ids[1], ids[30], ids[59]}) {
        ASSERT_TRUE(own_->FindKey({platform::Variant(id)}));
        own_->Delete();
    }
    // The deletes went through own_, so text_, another component on the same table, rereads the
    // rows before the index is built.
    text_->Refresh();
    Build();
    CheckQueries(random, 150);
    // Texts the dictionary reads straight from the table answer alike.
    ReadTextsThroughDictionary();
    CheckQueries(random, 150);

    // The same dictionary after the texts changed through the update.
    for (int i = 0; i < 8; ++i) Insert(RandomText(random));
    // Unlike the four rows deleted before Build, these are already indexed and must leave through
    // the update dictionary. The next rounds see 60 - 4 + 8 - 2 = 62 rows.
    Delete(ids[10]);
    Delete(ids[45]);
    CheckQueries(random, 150);
    ReadTextsThroughField();
    CheckQueries(random, 150);
}

}  // namespace
}  // namespace search::testsupport
