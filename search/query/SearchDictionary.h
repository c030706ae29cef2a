#pragma once
// TSearchDictionary: answers a query against the words table that the full build and the update
// keep. The result (the match set) is a bit set over the indexed data set's ordinals: bit N stands
// for the record of ordinal Low + N. Plain words are looked up and their stored lists combined;
// wildcard and "like" words are found by scanning the words table; phrases and "near" are first
// narrowed by and-ing their words' lists and then verified by reading the candidate records.
//
// Ordinals without a record (deleted rows, gaps of the auto-increment field) may carry a bit after
// a "not": the find walk skips them, so only existing records are ever reported.
//
// Each Execute refreshes the indexed table and computes the ordinal range afresh, so rows that
// another table component posted since the last search are found too.
//
// A phrase matches when its words stand consecutively in one record's text; "near" matches when
// the two words stand in either order with at most NearWord - 2 other words between them.
// Query words are cut to the Word field's size, as the build cut the indexed words.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "search/index/AbstractDictionary.h"
#include "search/query/WiExecutor.h"
#include "search/words/WiDictionary.h"

namespace engine {
class TStrataTable;
}

namespace search {

class TPhraseScan;
class TRExecutor;
class TWildMatcher;

enum TSearchLogic { slAnd, slPhrase, slNear, slLike, slOr, slNot, slExpression, slSmart };
enum TSearchMode { smSearch, smNarrow, smWiden };
enum TRankMode { rmNone, rmCount, rmPercent };

class TSearchDictionary : public TAbstractDictionary {
public:
    explicit TSearchDictionary(platform::TComponent* owner);
    ~TSearchDictionary() override;

    // ---- settings ----
    char AnyChar() const noexcept { return anyChar_; }
    void SetAnyChar(char value);   // refused when equal to AnyChar or OneChar
    char OneChar() const noexcept { return oneChar_; }
    void SetOneChar(char value);
    std::int32_t NearWord() const noexcept { return nearWord_; }
    void SetNearWord(std::int32_t value);  // below 1 refused
    const std::string& SearchFor() const noexcept { return searchFor_; }
    void SetSearchFor(const std::string& value) { searchFor_ = value; }
    TSearchLogic SearchLogic() const noexcept { return searchLogic_; }
    void SetSearchLogic(TSearchLogic value) noexcept { searchLogic_ = value; }
    TSearchMode SearchMode() const noexcept { return searchMode_; }
    void SetSearchMode(TSearchMode value) noexcept { searchMode_ = value; }
    TRankMode RankMode() const noexcept { return rankMode_; }
    // A new value re-sorts an existing rank list.
    void SetRankMode(TRankMode value);
    const std::vector<std::string>& Tokens() const noexcept { return tokens_; }
    // Null restores "and", "or", "not", "like", "near".
    void SetTokens(const std::vector<std::string>* tokens);
    engine::TStrataTable* MatchTable() const noexcept { return matchTable_; }
    void SetMatchTable(engine::TStrataTable* table);
    const std::vector<std::string>& MatchTableFieldNames() const noexcept { return matchTableFieldNames_; }
    void SetMatchTableFieldNames(const std::vector<std::string>& names) { matchTableFieldNames_ = names; }

    // May change each search word before it is looked up.
    std::function<void(TSearchDictionary* sender, std::string& word)> OnPreviewWord;
    // The weight of one occurrence while ranking (1 when not assigned).
    std::function<void(TSearchDictionary* sender, platform::TField* field, const std::string& word, int& weight)>
        OnRankWord;
    // At the start and end of a search and after each record read, words-table row scanned and
    // match-table row written; a handler may set stAbort.
    TDictNotifyEvent OnSearch;

    // ---- searching ----
    // SearchMode smSearch, SearchFor query, then the search of query as Execute runs it.
    void Search(const std::string& query);
    // Searches SearchFor in SearchMode.
    void Execute() override;
    bool FindFirst();
    bool FindNext();
    // Every found word (capitals) with its word number, in no particular order.
    std::vector<std::pair<std::string, int>> GetFoundWords();
    std::int32_t MatchCount() const noexcept;
    // The match set (null before the first search).
    const TStBits* MatchBits() const noexcept { return match_.get(); }
    // Test hook: whether the last failed compile had emitted operators.
    bool HadOperators() const noexcept { return hadOperators_; }
    // The rank list (empty until a find builds it).
    const std::vector<TRankRecord>& RankList() const noexcept { return rank_; }

    // ---- what the expression codes call ----
    // Searches text as a word list with the current logic, combining into the match set.
    void SearchWords(const std::string& text);
    // Copies the match set aside as the object of the ".Match Bits." entry below the top.
    void SaveResult(TExpressionStack& stack);
    // A copy of the match set, in the storage of a copy given back earlier where one of its size
    // is kept (a search with "not" or groups allocates none); GiveBack keeps one for the next.
    std::unique_ptr<TStBits> CopyOfMatch();
    void GiveBack(std::unique_ptr<TStBits> bits) noexcept;
    // While set, the words searched are looked up but their lists are not read: the operator
    // that takes the result next finds nothing whatever they hold.
    void SetListsUnneeded(bool unneeded) noexcept { listsUnneeded_ = unneeded; }
    // Starts the match set full or empty.
    void StartMatch(bool full);
    TStBits& Match() { return *match_; }
    std::string FoldText(const std::string& text) const { return Fold ? Fold(text) : text; }

    void DataSetActiveChanged(bool active) override;
    void SetDataSource(platform::TDataSource* source) override;
    void ProcessField(platform::TField* field, std::int32_t ordinal) override;
    void AddWord(const std::string& word, std::int32_t ordinal) override;
    void AddWordOf(std::string_view word, std::int32_t ordinal) override;
    // While a phrase or near of plain words is checked in a single field: the text is searched
    // in place (PhraseScan.h) where it can be, without its words handed out.
    bool TakeText(std::string_view html, std::int32_t ordinal) override;

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;
    virtual void PreviewWord(std::string& word);
    virtual void NotifySearch();
    virtual void SearchWord(std::string word);
    virtual void SearchPattern(const std::string& word);

private:
    // Execute's work for query (refresh, status, the search events, the places kept).
    void Run(const std::string& query);
    void Body(const std::string& query);
    void RunLogic(TSearchLogic logic, const std::string& query);
    void CompileAndRun(const std::string& query);
    void VerifyByReading(const std::string& text);
    // The walk of VerifyByReading over the candidates from bit on, their texts found straight in
    // the table (reader) and checked on a thread of their own (TPhraseChecking) while the next
    // ones are found; each text then handed to the handler, which TakeText answers with its
    // verdict, and decided as that walk decides it. False, with nothing done, when no thread is
    // to be had or the table's blob file is not read through its mapping. REQUIRES a phrase or
    // near of plain words in one field (phraseScan_), not inverted.
    bool VerifyAside(TTextReader& reader, std::int32_t& bit);
    void ResetTextState();
    // A candidate's check begins: no hit yet, no word counted, the text's state reset.
    void BeginCandidate();
    void RecordFound(const std::string& word);
    // Empties foundWords_.
    void ForgetFoundWords();
    bool Aborted() const noexcept { return HasStatus(stAbort); }
    void BuildRankList();
    void SortRankList();
    bool Find(int direction);  // 0 first, 1 next, 2 prior, 3 last
    bool FindBit(std::int32_t bit, int step);
    void FillMatchTable();
    bool WordMatches(std::size_t index, std::string_view word) const;
    // Whether the next word's list can change the result: not when it would be and-ed into an
    // empty match set, nor while the lists are unneeded.
    bool ListNeeded() const noexcept;
    // Whether word is in the words table, its list left unread (LookupWord without the read).
    bool WordStored(const std::string& word);

    char anyChar_ = '*';
    char oneChar_ = '?';
    std::int32_t nearWord_ = 8;
    std::string searchFor_;
    TSearchLogic searchLogic_ = slAnd;
    TSearchMode searchMode_ = smSearch;
    TRankMode rankMode_ = rmNone;
    std::vector<std::string> tokens_;
    engine::TStrataTable* matchTable_ = nullptr;
    std::vector<std::string> matchTableFieldNames_;

    std::unique_ptr<TStBits> match_;
    std::unique_ptr<TStBits> saved_;
    bool listsUnneeded_ = false;
    std::unique_ptr<TRExecutor> executor_;  // the expression codes, made at the first expression
    std::unique_ptr<TStBits> spareBits_;  // a result copy given back, kept for the next copy
    TwiDictionary foundWords_{20, 10};
    // The first words foundWords_ took since it was last emptied (at most kFewFoundWords): while
    // they are all it holds, the next search removes them one by one (ForgetFoundWords) instead
    // of visiting every bucket of a table that a wildcard's many words once grew.
    static constexpr std::size_t kFewFoundWords = 32;
    std::vector<std::string> foundNames_;
    struct TSearchWord {
        std::string Word;
        bool Wild = false;
        int Counter = 0;
        std::shared_ptr<TWildMatcher> Matcher;  // for a wild word
    };
    std::vector<TSearchWord> searchWords_;
    std::vector<char> phraseState_;  // phraseState_[p]: the words read so far end a run of p+1 phrase words
    // The lengths the search words have once cut to the Word field (bit n: a word of n bytes),
    // all bits when one of them is wild: a word read of another length matches none of them.
    std::uint64_t searchLengths_ = 0;
    std::unique_ptr<TPhraseScan> phraseScan_;  // while TakeText checks texts itself
    // The aside walk (VerifyAside): its texts per batch, and the least candidates it is worth for.
    static constexpr std::size_t kAsideBatch = 64;
    static constexpr std::int32_t kAsideLeast = 4 * static_cast<std::int32_t>(kAsideBatch);
    const std::string* deferrable_ = nullptr;  // the text of the aside walk the handler has
    char deferredVerdict_ = 0;                 // and its verdict (TPhraseChecking::TVerdict)
    std::int32_t wordCounter_ = 0;
    std::int32_t wordsFound_ = 0;
    bool hit_ = false;
    std::int32_t nearDistance_ = 0;
    platform::TField* currentField_ = nullptr;
    int errorPosition_ = 0;
    bool hadOperators_ = false;
    bool smart_ = false;
    bool rankBuilt_ = false;
    std::vector<TRankRecord> rank_;
    int rankPosition_ = -1;
    std::int32_t findBit_ = -1;
    // The rows found after bit aheadOf_ (the last bit a forward find stood on or tried), the
    // next first; -1 where there is none. aheadOf_ is -1 when nothing is known ahead.
    std::int32_t aheadOf_ = -1;
    std::array<std::int32_t, 3> ahead_{-1, -1, -1};
};

// The expression codes of a search: they run the word-list searches of their dictionary and
// combine the results on the stack (".Match Bits." is the current match set, ".Stack Bits." an
// earlier result copied aside).
class TRString : public TCodes {
public:
    void Execute(TExpressionStack& stack) override;
};
class TRAnd : public TCodes {
public:
    void Execute(TExpressionStack& stack) override;

protected:
    virtual TSearchLogic Logic() const { return slAnd; }
};
class TROr : public TRAnd {
protected:
    TSearchLogic Logic() const override { return slOr; }
};
class TRNot : public TCodes {
public:
    void Execute(TExpressionStack& stack) override;

protected:
    virtual TSearchLogic Logic() const { return slNot; }
};
class TRLike : public TRNot {
protected:
    TSearchLogic Logic() const override { return slLike; }
};
class TRNear : public TCodes {
public:
    void Execute(TExpressionStack& stack) override;
};
class TRPhrase : public TCodes {
public:
    void Execute(TExpressionStack& stack) override;
};

class TRExecutor : public TwiExecutor {
protected:
    friend class TwiExecutor;
    TRExecutor() = default;
    void CreateCodes() override;
};

}  // namespace search
