/*
 * Answers text queries from a word index, keeping the result as a bitmap in which bit b stands for
 * the record at ordinal low_ + b. Run prepares the tables and status, Body sets up match_ for the
 * search mode, and RunLogic either feeds the words straight to SearchWords or compiles an
 * expression whose operator codes call back into SearchWords with match_ as their working result.
 * Word lists are merged into match_ first; where lists cannot decide, as with phrases,
 * VerifyByReading reads the candidates' texts. The outcome is then walked with Find, ranked by
 * hits or copied to a match table, and all of these need a finished search and an active data set.
 */
#include "search/query/SearchDictionary.h"

#include <algorithm>
#include <system_error>

#include "engine/dataset/StrataTable.h"
#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/text/SysUtils.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "search/query/Compiler.h"
#include "search/query/PhraseChecking.h"
#include "search/query/PhraseScan.h"
#include "search/words/WildMatcher.h"
#include "search/words/WordIndexErrors.h"

namespace search {

namespace {

const std::vector<std::string> kDefaultTokens = {"and", "or", "not", "like", "near"};

// Under these logics a word's list is intersected with match_, so the bitmap has to start full and
// a word that is not found empties it. Under the others lists are added to a bitmap that starts
// empty.
bool CombinesByAnd(TSearchLogic logic) noexcept {
    return logic == slAnd || logic == slPhrase || logic == slNear || logic == slLike;
}

// The value the found-words dictionary keeps for a word: its number in the search in the low
// half, its hit count in the high half (LowHalf and HighHalf read them back).
std::uintptr_t FoundWordData(std::int32_t wordNumber, std::int32_t hits) noexcept {
    // Both parts are cut to 16 bits, so word 3 with 2 hits gives 2 * 65536 + 3 = 131075, and a
    // count of 65536 would come back as 0.
    return (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(hits)) << 16) |
           static_cast<std::uint16_t>(wordNumber);
}

// While it lives, an active data set's controls are off; when it goes, the data set is back on
// the record it stood on and its controls are on again: a search moves over the tables it reads,
// and leaves them where it found them.
class TCurrentRecordGuard {
public:
    explicit TCurrentRecordGuard(platform::TDataSet* set) : set_(set) {
        // For a null or closed data set the pointer is dropped, which turns the destructor into a
        // no-op and keeps the DisableControls and EnableControls calls paired.
        if (set_ == nullptr || !set_->Active()) {
            set_ = nullptr;
            return;
        }
        set_->DisableControls();
        try {
            // An empty set has no record to come back to. If the bookmark cannot be had the guard
            // still stands, and its end then only turns the controls on again.
            if (!set_->IsEmpty()) bookmark_ = set_->GetBookmark();
        } catch (...) {
        }
    }
    ~TCurrentRecordGuard() {
        if (set_ == nullptr) return;
        try {
            if (!bookmark_.empty() && set_->Active()) set_->GotoBookmark(bookmark_);
        } catch (...) {
            // The record went away meanwhile; the table stays where the search left it.
        }
        set_->EnableControls();
    }
    TCurrentRecordGuard(const TCurrentRecordGuard&) = delete;
    TCurrentRecordGuard& operator=(const TCurrentRecordGuard&) = delete;

private:
    platform::TDataSet* set_;
    platform::TBookmark bookmark_;
};

// While a candidate is checked, the next candidate's text, the record of the one after and the
// cache slot of the third are asked of the memory (following gives the candidate after one; -1
// after the last).
template <class TFollowing>
void PrefetchAhead(TTextReader& reader, std::int32_t low, std::int32_t next, TFollowing following) {
    // The work is staggered by distance: the nearer a candidate is to its turn, the more of it is
    // fetched. With candidates 4, 9, 12 and 20 and 4 being checked, 9 gets its text, 12 its record
    // and 20 its slot.
    if (next < 0) return;
    reader.Prefetch(low + next);
    const std::int32_t after = following(next);
    if (after < 0) return;
    reader.PrefetchRecord(low + after);
    const std::int32_t third = following(after);
    if (third >= 0) reader.PrefetchSlot(low + third);
}

}  // namespace

TSearchDictionary::TSearchDictionary(platform::TComponent* owner) : TAbstractDictionary(owner), tokens_(kDefaultTokens) {
    // This one limit caps three things: the matches up to which Body fills the match table, the
    // rows written there and the records counted for the ranking.
    recordLimit_ = 25;
}

TSearchDictionary::~TSearchDictionary() {
    if (workBits_) workBits_->Detach();
}

void TSearchDictionary::Notification(platform::TComponent* component, platform::TOperation operation) {
    // The match table belongs to someone else. SetMatchTable asks to be told of its end, and this
    // drops the pointer before it can dangle.
    if (operation == platform::opRemove && component != nullptr && component == matchTable_) matchTable_ = nullptr;
    TAbstractDictionary::Notification(component, operation);
}

// ---- settings ----

void TSearchDictionary::SetAnyChar(char value) {
    // A value equal to either wildcard is ignored, so the two characters can never become the
    // same; SetOneChar keeps the same rule from its side.
    if (value == anyChar_ || value == oneChar_) return;
    anyChar_ = value;
}

void TSearchDictionary::SetOneChar(char value) {
    if (value == anyChar_ || value == oneChar_) return;
    oneChar_ = value;
}

void TSearchDictionary::SetNearWord(std::int32_t value) {
    // Values below 1 are ignored and the former distance stays in force.
    if (value >= 1) nearWord_ = value;
}

void TSearchDictionary::SetRankMode(TRankMode value) {
    rankMode_ = value;
    // Counts and percentages already taken stay valid, so the list is only put in its new order.
    // SortRankList also rewinds the ranked walk to before the first entry.
    if (rankBuilt_) SortRankList();
}

void TSearchDictionary::SetTokens(const std::vector<std::string>* tokens) {
    // The list is copied, so the caller's vector may go away afterwards; null brings back the
    // default operator words.
    tokens_ = tokens == nullptr ? kDefaultTokens : *tokens;
}

void TSearchDictionary::SetMatchTable(engine::TStrataTable* table) {
    // The request on the old table is withdrawn before the new one is made, so that only the table
    // now held reports its removal here.
    if (matchTable_ != nullptr) matchTable_->RemoveFreeNotification(this);
    matchTable_ = table;
    if (matchTable_ != nullptr) matchTable_->FreeNotification(this);
}

void TSearchDictionary::SetDataSource(platform::TDataSource* source) {
    if (source != DataSource()) {
        // The bits and ranked ordinals name rows of the old data set and mean nothing in another
        // one. With match_ gone, Find answers false until the next search.
        match_.reset();
        aheadOf_ = -1;
        rank_.clear();
        rankBuilt_ = false;
    }
    TAbstractDictionary::SetDataSource(source);
}

void TSearchDictionary::DataSetActiveChanged(bool active) {
    TAbstractDictionary::DataSetActiveChanged(active);
    if (!active) {
        match_.reset();
        aheadOf_ = -1;
        rank_.clear();
        rankBuilt_ = false;
    }
}

// Zero stands both for a search without matches and for no search at all.
std::int32_t TSearchDictionary::MatchCount() const noexcept { return match_ ? match_->Count() : 0; }

void TSearchDictionary::PreviewWord(std::string& word) {
    // The handler gets the word by reference and may change it. SearchWord skips a word the
    // handler has emptied.
    if (OnPreviewWord) OnPreviewWord(this, word);
}

void TSearchDictionary::NotifySearch() {
    if (OnSearch) OnSearch(this);
}

// ---- the search ----

void TSearchDictionary::Search(const std::string& query) {
    // Search begins a new result and remembers its text. Execute reruns the remembered text under
    // the mode now set, which is how narrowing and widening are reached.
    searchMode_ = smSearch;
    searchFor_ = query;
    Run(query);
}

void TSearchDictionary::Execute() { Run(searchFor_); }

void TSearchDictionary::Run(const std::string& query) {
    // These checks throw before any status is set, so a search that cannot start sends no phase
    // notifications.
    if (wordsTable_ == nullptr) throw EDictionary(wiInvalidWordsTable);
    if (!DataSetActive()) throw EDictionary(wiInactiveDataSet);
    if (HasStatus(stStaleProperties)) ReadProperties();
    CheckWordsTable();
    // Rows posted through another component on the same file count from this search on.
    if (auto* table = IndexedTable()) table->Refresh();
    ForgetRange();

    // Results of the former search are dropped before the handler is first notified. match_ itself
    // stays, because narrowing and widening build on it.
    rank_.clear();
    rankBuilt_ = false;
    rankPosition_ = -1;
    findBit_ = -1;
    aheadOf_ = -1;
    // The abort flag is the one status bit carried into the search and the one that finish leaves
    // standing.
    const TDictStatus abort = static_cast<TDictStatus>(status_ & stAbort);
    status_ = static_cast<TDictStatus>(stSearching | stPhaseStart | abort);
    NotifySearch();
    RemoveStatus(stPhaseStart);
    const TSearchLogic started = searchLogic_;
    // A smart search runs as an expression, and smart_ remembers that RunLogic may fall back to a
    // plain "and" of the words. finish puts the caller's logic back.
    smart_ = searchLogic_ == slSmart;
    if (smart_) searchLogic_ = slExpression;

    // Runs after success and failure alike. What the handler throws at the phase end is swallowed,
    // so it cannot hide the error being passed on or spoil a finished search.
    auto finish = [&] {
        searchLogic_ = started;
        AddStatus(stPhaseEnd);
        try {
            NotifySearch();
        } catch (...) {
        }
        status_ = static_cast<TDictStatus>(status_ & stAbort);
    };
    try {
        // The guards live inside the try block, so both tables are back on their records with
        // controls on before finish notifies the handler.
        TCurrentRecordGuard words(wordsTable_);
        TCurrentRecordGuard data(DataSet());
        // The range's search need not put the data set back: data does, once, at the end.
        struct TPlaceKept {
            TSearchDictionary& Owner;
            explicit TPlaceKept(TSearchDictionary& owner) : Owner(owner) { Owner.SetPlaceKept(true); }
            ~TPlaceKept() { Owner.SetPlaceKept(false); }
            TPlaceKept(const TPlaceKept&) = delete;
            TPlaceKept& operator=(const TPlaceKept&) = delete;
        } kept(*this);
        try {
            Body(query);
        } catch (const EStException& e) {
            // Only this error is worth a second try: with the range forgotten, Body sizes the pack
            // buffer anew. A second failure goes to the caller.
            if (e.ErrorCode() != wiDecompressBufferTooSmall) throw;
            ForgetRange();
            Body(query);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TSearchDictionary::Body(const std::string& query) {
    const std::int32_t range = std::max(0, OrdinalRange());
    if (!match_) {
        // With no earlier result there is nothing to narrow or widen, so the first search is a
        // fresh one whatever mode was asked for.
        match_ = std::make_unique<TStBits>(range);
        searchMode_ = smSearch;
    } else if (match_->Max() != range) {
        match_->SetMax(range);
    }
    // The working list and the pack buffer stay from one search to the next while the range
    // stays: a search allocates no storage of the range's size.
    if (!workBits_ || workBits_->Max() != range) workBits_ = std::make_unique<TwiBits>(range);
    if (packBuffer_.size() != RangePackBufferSize()) AllocPackBuffer(RangePackBufferSize());
    const TSearchLogic logic = searchLogic_;
    try {
        switch (searchMode_) {
        case smSearch:
            // Found words pile up over narrowing and widening searches, and only a fresh search
            // starts their list and numbering again.
            ForgetFoundWords();
            wordCounter_ = 0;
            saved_.reset();
            (logic == slOr || logic == slNot) ? match_->Clear() : match_->SetBits();
            break;
        case smNarrow:
            // Logics that intersect can work directly on the old result. The others need a bitmap
            // of their own, so the old one is set aside and intersected afterwards: old {2, 5, 9}
            // and an "or" finding {5, 7} leave {5}.
            if (logic == slOr || logic == slNot || logic == slExpression) {
                saved_ = std::make_unique<TStBits>(*match_);
                logic == slExpression ? match_->SetBits() : match_->Clear();
            }
            break;
        case smWiden:
            // Widening always searches on its own and adds the old result afterwards: old {2, 5,
            // 9} with new {5, 7} gives {2, 5, 7, 9}.
            saved_ = std::make_unique<TStBits>(*match_);
            (logic == slOr || logic == slNot) ? match_->Clear() : match_->SetBits();
            break;
        }
        RunLogic(logic, query);
        if (saved_) {
            if (searchMode_ == smWiden)
                match_->OrBits(*saved_);
            else if (searchMode_ == smNarrow)
                match_->AndBits(*saved_);
        }
        // A larger result leaves the match table alone instead of filling it in part, and so does
        // an aborted search.
        if (match_->Count() <= recordLimit_ && !Aborted()) FillMatchTable();
    } catch (...) {
        saved_.reset();
        workBits_->Detach();
        throw;
    }
    saved_.reset();
    workBits_->Detach();
}

void TSearchDictionary::RunLogic(TSearchLogic logic, const std::string& query) {
    BuildFieldSet();
    // These describe the latest query only. wordsFound_ counts finds across all words of the
    // query, and SearchWords compares it before and after its own share.
    errorPosition_ = 0;
    hadOperators_ = false;
    wordsFound_ = 0;
    if (logic != slExpression) {
        SearchWords(query);
        return;
    }
    try {
        CompileAndRun(query);
    } catch (const EExpression& e) {
        // In smart mode, words without any operator between them must all occur.
        if (e.ErrorCode() != wiSyntaxError || hadOperators_ || !smart_) throw;
        // A smart query such as "red car" fails to compile for want of an operator and is searched
        // as "red and car". The bitmap is filled again because intersecting needs a full start.
        searchLogic_ = slAnd;
        try {
            match_->SetBits();
            SearchWords(query);
        } catch (...) {
            searchLogic_ = slExpression;
            throw;
        }
        searchLogic_ = slExpression;
    }
}

void TSearchDictionary::CompileAndRun(const std::string& query) {
    std::unique_ptr<TCompile> compile = TCompile::Create(1023);
    compile->SetSource(platform::Trim(query));
    TCompiler compiler(*compile);
    compiler.SetTokens(&tokens_);
    try {
        compiler.Compile();
    } catch (const EExpression&) {
        // The position and the operator flag are held by compile, which goes away with the
        // exception, so they are copied to the dictionary before it is passed on.
        errorPosition_ = compile->ReadPosition();
        hadOperators_ = compile->HasOperators();
        throw;
    }
    // The executor is made at the first expression and kept. What belongs to one query lives in
    // the stack, which is new each time.
    if (!executor_) executor_ = TwiExecutor::MakeExecutor<TRExecutor>();
    TExpressionStack stack;
    stack.SetDictionary(this);
    stack.SetCode(compile->Code());
    executor_->Execute(stack);
    // Operator codes mark their result with kMatchBits. Any other text at the front is an operand
    // nobody has searched for yet.
    if (stack.Depth() > 0 && stack.Entries().front().Text != kMatchBits) {
        // A single word or text without an operator.
        match_->Clear();
        // The text is searched by adding lists to the cleared bitmap. The old logic has to return
        // even on failure, since RunLogic and its callers go on reading searchLogic_.
        const TSearchLogic logic = searchLogic_;
        searchLogic_ = slOr;
        try {
            SearchWords(stack.Entries().front().Text);
        } catch (...) {
            searchLogic_ = logic;
            throw;
        }
        searchLogic_ = logic;
    }
}

void TSearchDictionary::SearchWords(const std::string& text) {
    // The wildcards are taken out of the delimiters so that they stay part of their words;
    // otherwise a pattern would be split apart at its wildcard.
    TCharSet delimiters = Delimiters();
    delimiters.reset(static_cast<unsigned char>(anyChar_));
    delimiters.reset(static_cast<unsigned char>(oneChar_));
    const std::string folded = FoldText(text);
    const std::int32_t foundBefore = wordsFound_;
    std::vector<std::string> words;
    SplitWords(folded, words, delimiters);
    for (const std::string& word : words) {
        if (Aborted()) break;
        SearchWord(word);
    }
    // For "not" the words' lists were added up from an empty bitmap, so it now holds the records
    // with any of the words, and inverting leaves those with none.
    if (searchLogic_ == slNot) match_->InvertBits();
    // If every word was skipped, for example as an omitted word, nothing has touched the full
    // starting bitmap. Without this step such a query would match all records.
    if (wordsFound_ == foundBefore && CombinesByAnd(searchLogic_) && match_->Count() > 0) match_->Clear();
    // The lists tell which records hold a word but not where. Word order, distance and the choice
    // of fields can only be settled in the texts.
    if (!subFieldNames_.empty() || searchLogic_ == slPhrase || searchLogic_ == slNear) VerifyByReading(folded);
}

void TSearchDictionary::RecordFound(const std::string& word) {
    ++wordsFound_;
    TNodeData data = 0;
    // A repeated word takes the number of its latest use and keeps its hits. The find is counted
    // either way, because SearchWords only asks whether its words were found.
    if (foundWords_.Find(word, data))
        foundWords_.SetCurrentData(word, FoundWordData(wordCounter_, HighHalf(data)));
    else {
        foundWords_.AddGrowing(word, FoundWordData(wordCounter_, 0));
        // The first few new names are also listed, so that ForgetFoundWords can delete them one by
        // one. Past the limit the list falls short of the dictionary's count, which is the sign to
        // clear it whole.
        if (foundNames_.size() < kFewFoundWords) foundNames_.push_back(word);
    }
}

void TSearchDictionary::ForgetFoundWords() {
    if (static_cast<std::size_t>(foundWords_.Count()) == foundNames_.size()) {
        for (const std::string& name : foundNames_) foundWords_.Delete(name);
    } else {
        foundWords_.Clear();
    }
    foundNames_.clear();
}

void TSearchDictionary::SearchWord(std::string word) {
    if (word.empty()) return;
    // The number goes up before any test, so words that are skipped still use up a number.
    ++wordCounter_;
    PreviewWord(word);
    if (word.empty()) return;
    const bool wild = word.find(anyChar_) != std::string::npos || word.find(oneChar_) != std::string::npos;
    // Only the any-length wildcard lifts the minimum length, since such a pattern may stand for
    // longer words. With a minimum of 3, a two-character pattern with the one-character wildcard
    // is skipped.
    if (static_cast<std::int32_t>(word.size()) < minWordLen_ && word.find(anyChar_) == std::string::npos) return;
    // The key field holds no more than wordFieldSize_ characters, so longer words are looked up,
    // and compared with the omit list, by their first part.
    const std::string cut = word.substr(0, static_cast<std::size_t>(std::max(1, wordFieldSize_)));
    if (std::find(omitList_.begin(), omitList_.end(), cut) != omitList_.end()) return;
    if (wild || searchLogic_ == slLike) {
        SearchPattern(word);
        return;
    }
    workBits_->Detach();
    workBits_->Clear();
    const bool needed = ListNeeded();
    // A word containing a zero character is treated as not found. When the list is not needed, the
    // cheaper WordStored only tells whether the word exists, so that it still counts as found.
    if (cut.find('\0') == std::string::npos && (needed ? LookupWord(cut) : WordStored(cut))) {
        RecordFound(cut);
        if (!needed) return;
        if (CombinesByAnd(searchLogic_))
            match_->AndBits(*workBits_);
        else
            match_->OrBits(*workBits_);
    } else if (CombinesByAnd(searchLogic_)) {
        // One missing word settles an "and": no record can hold them all.
        match_->Clear();
    }
}

bool TSearchDictionary::ListNeeded() const noexcept {
    // Intersecting with an empty result cannot bring anything back, so reading lists then is
    // wasted work. TRNot sets listsUnneeded_ for the other case in which the list has no effect.
    return !listsUnneeded_ && !(CombinesByAnd(searchLogic_) && match_->Count() == 0);
}

bool TSearchDictionary::WordStored(const std::string& word) {
    // With a word cache the look-up answers from it (LookupWord); a search has none.
    if (cache_) return LookupWord(word);
    // The words table also holds rows for the index's own properties. The test is made on the word
    // asked for and again on the key found, so that neither passes for a word.
    if (IsPropertiesKey(word, wordFieldSize_)) return false;
    return FindWordKey(word, false) && !IsPropertiesKey(wordsTable_->Fields()[wordPos_]->AsString(), wordFieldSize_);
}

// Finds the stored words matching a pattern, or sharing a likeness code, by walking the key order
// from the pattern's fixed beginning. Each matching word is recorded, and the lists are joined
// before they meet match_.
void TSearchDictionary::SearchPattern(const std::string& word) {
    const std::string stops{anyChar_, oneChar_};
    const bool needed = ListNeeded();
    std::string prefix = LeadingPart(word, stops);
    const bool like = searchLogic_ == slLike;
    const bool intoMatch = searchLogic_ == slOr || searchLogic_ == slNot;
    std::unique_ptr<TStBits> own;
    // Words matching one pattern are alternatives, so they are added together here first and
    // intersected with match_ once at the end. Intersecting one by one would demand that a record
    // hold all of them.
    if (!intoMatch) own = std::make_unique<TStBits>(match_->Max());
    TStBits& target = intoMatch ? *match_ : *own;
    engine::TStrataTable& t = *wordsTable_;
    std::string code;
    std::unique_ptr<TWildMatcher> matcher;
    if (like) {
        if (likenessPos_ < 0 || likenessIndexName_.empty()) throw EDictionary(wiLikeNotAvailable);
        // The code is cut to the likeness field's length, as the loop compares it with whole
        // stored keys.
        code = Likeness(prefix).substr(0, static_cast<std::size_t>(std::max(1, likeFieldSize_)));
        prefix = code;
        // A likeness search walks another index of the words table. restoreIndex goes back to the
        // word key on both ways out, because later look-ups rely on it.
        t.SetIndexName(likenessIndexName_);
    } else {
        prefix = prefix.substr(0, std::min(prefix.size(), static_cast<std::size_t>(std::max(1, wordFieldSize_))));
        // The matcher gets the whole pattern, while the prefix only limits the walk. It is cut to
        // the key length, since a longer one would begin no stored key.
        matcher = std::make_unique<TWildMatcher>(word, false, anyChar_, oneChar_);
    }
    auto restoreIndex = [&] {
        if (like) t.SetIndexFieldNames(wordKeyFields_);
    };
    try {
        // A pattern that begins with a wildcard has no fixed part, so the whole words table is
        // walked.
        if (prefix.empty())
            t.First();
        else
            t.FindNearest({platform::Variant(prefix)});
        const std::int32_t keyPos = like ? likenessPos_ : wordPos_;
        while (!t.Eof() && !Aborted()) {
            const std::string key = t.Fields()[keyPos]->AsString();
            const std::string rowWord = t.Fields()[wordPos_]->AsString();
            // The rows come in key order, so the first key without the prefix ends the walk. For a
            // prefix "wal" the walk may pass "walk" and "walnut" and stops at "warm".
            if (!prefix.empty() && key.compare(0, prefix.size(), prefix) != 0) break;
            const bool matches = like ? key == code : matcher->Matches(rowWord);
            if (matches && !IsPropertiesKey(rowWord, wordFieldSize_)) {
                RecordFound(rowWord);
                // A count above Max means that all bits are on and further lists can add nothing.
                // The words are still recorded as found.
                if (needed && target.Count() <= target.Max()) {
                    workBits_->Detach();
                    workBits_->Clear();
                    ReadWordBits();
                    target.OrBits(*workBits_);
                }
            }
            // Called for each row, matching or not, so that a handler can abort a long walk; the
            // loop tests for that before the next row.
            NotifySearch();
            t.Next();
        }
    } catch (...) {
        restoreIndex();
        throw;
    }
    restoreIndex();
    if (!intoMatch) match_->AndBits(target);
}

void TSearchDictionary::SaveResult(TExpressionStack& stack) {
    auto& entries = stack.Entries();
    // match_ can hold only one live result. Before an operator starts a new one, an entry below
    // the top that relies on match_ gets its own copy and is marked kStackBits; the top is the
    // operand being worked on.
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        if (entries[i].Text == kMatchBits) {
            entries[i].Text = std::string(kStackBits);
            entries[i].Bits = CopyOfMatch();
        }
    }
}

std::unique_ptr<TStBits> TSearchDictionary::CopyOfMatch() {
    // Reuses the bitmap returned through GiveBack if it still fits the range, which spares an
    // allocation in nested expressions. One spare is kept, and a newer one replaces it.
    if (spareBits_ && spareBits_->Max() == match_->Max()) {
        std::unique_ptr<TStBits> copy = std::move(spareBits_);
        copy->CopyBits(*match_);
        return copy;
    }
    return std::make_unique<TStBits>(*match_);
}

void TSearchDictionary::GiveBack(std::unique_ptr<TStBits> bits) noexcept { spareBits_ = std::move(bits); }

void TSearchDictionary::StartMatch(bool full) { full ? match_->SetBits() : match_->Clear(); }

// ---- verifying by reading ----

bool TSearchDictionary::WordMatches(std::size_t index, std::string_view word) const {
    const TSearchWord& w = searchWords_[index];
    if (!w.Wild) return w.Word == word;
    return w.Matcher->Matches(word);
}

void TSearchDictionary::ResetTextState() {
    // A phrase or a near pair must lie within one text, so ProcessField starts this state over for
    // each field. The word counters are left alone: words of an "and" may be spread over a
    // candidate's fields.
    std::fill(phraseState_.begin(), phraseState_.end(), 0);
    nearDistance_ = 0;
}

void TSearchDictionary::BeginCandidate() {
    hit_ = false;
    for (TSearchWord& w : searchWords_) w.Counter = 0;
    ResetTextState();
}

// Settles by their texts the candidates that the lists could only propose. Normally the set bits
// are candidates and lose their bit without a hit; under "not" the clear bits are, and they gain
// one when the reading finds no hit.
void TSearchDictionary::VerifyByReading(const std::string& text) {
    if (!DataSetActive()) throw EDictionary(wiInactiveDataSet);
    // Under "not" an empty bitmap still leaves work: every clear bit is a record whose word may
    // lie outside the chosen fields.
    if (match_->Count() == 0 && searchLogic_ != slNot) return;
    TCharSet delimiters = Delimiters();
    delimiters.reset(static_cast<unsigned char>(anyChar_));
    delimiters.reset(static_cast<unsigned char>(oneChar_));
    std::vector<std::string> words;
    SplitWords(text, words, delimiters);
    if (searchLogic_ == slNear && words.size() != 2) throw EDictionary(wiNearNeedsTwoWords);
    // One word has no order to check, and with no choice of fields its list has already given the
    // answer.
    if (searchLogic_ == slPhrase && words.size() == 1 && subFieldNames_.empty()) return;
    searchWords_.clear();
    for (const std::string& w : words) {
        const bool wild = w.find(anyChar_) != std::string::npos || w.find(oneChar_) != std::string::npos;
        // Plain words are brought to the form in which AddWordOf compares the words it reads.
        // Patterns keep their wildcards and go to a matcher.
        searchWords_.push_back({wild ? w : PrepareWord(w), wild, 0,
                                wild ? std::make_shared<TWildMatcher>(w, false, anyChar_, oneChar_) : nullptr});
    }
    phraseState_.assign(searchWords_.size(), 0);
    // Bit k is on when a search word has k characters: "red" and "house" give 8 + 32 = 40, so a
    // four-character word (bit value 16) is passed over unfolded. Patterns and words of 64 or more
    // characters turn all bits on.
    searchLengths_ = 0;
    for (const TSearchWord& w : searchWords_)
        searchLengths_ |= w.Wild || w.Word.size() >= 64 ? ~std::uint64_t{0} : std::uint64_t{1} << w.Word.size();
    // A phrase or near of plain words in one field is looked for in each text in place.
    const bool scan = (searchLogic_ == slPhrase || searchLogic_ == slNear) && fieldSet_.Count() == 1 && DefaultFolding() &&
                      std::all_of(searchWords_.begin(), searchWords_.end(), [](const TSearchWord& w) {
                          return !w.Wild && !w.Word.empty() &&
                                 std::all_of(w.Word.begin(), w.Word.end(),
                                             [](char c) { return journal::IsHTMLWordChar(static_cast<unsigned char>(c)); });
                      });
    phraseScan_.reset();
    if (scan) {
        // The scanner is given the key length too, so that it cuts words as the word-by-word check
        // does.
        const auto cut = static_cast<std::size_t>(std::max(1, wordFieldSize_));
        std::vector<std::string> words;
        for (const TSearchWord& w : searchWords_) words.push_back(w.Word);
        phraseScan_ = searchLogic_ == slNear ? std::make_unique<TPhraseScan>(words[0], words[1], nearWord_, cut)
                                             : std::make_unique<TPhraseScan>(std::move(words), cut);
    }
    // This status switches AddWordOf from counting hits for the ranking to checking candidates,
    // and lets TakeText answer. It has to be removed on every way out.
    AddStatus(stVerifying);
    try {
        // The data set stays on the ordinal index for the whole walk over the candidates.
        TIndexState state(*this);
        // The old result is applied early so that texts outside it are not read in vain for a
        // phrase or near; Body applies it once more at the end.
        if (searchMode_ == smNarrow && saved_) match_->AndBits(*saved_);
        const bool invert = searchLogic_ == slNot;
        // From here on bit is the candidate in hand, shared by decide, VerifyAside and both loops
        // below. It is -1 once there are no more.
        std::int32_t bit = invert ? match_->FirstClear() : match_->FirstSet();
        // The candidate's verdict, and the next candidate.
        auto decide = [&] {
            if (invert) {
                if (!hit_) match_->SetBit(bit);
                bit = match_->NextClear(bit);
            } else {
                if (!hit_) match_->ClearBit(bit);
                bit = match_->NextSet(bit);
            }
        };
        // The texts straight from the table, the data set left where it stands; not while a
        // handler follows the search record by record (it may use the table meanwhile).
        std::unique_ptr<TTextReader> reader = OnSearch ? nullptr : DirectTextReader();
        // Many texts checked for a phrase in place: the checks go to a thread of their own.
        if (reader && phraseScan_ && !invert && fieldSet_.Count() == 1 && match_->Count() >= kAsideLeast &&
            TPhraseChecking::Worthwhile())
            if (VerifyAside(*reader, bit)) reader.reset();
        // After a complete aside walk the reader is gone and bit is negative, so both loops are
        // passed over. If that walk was declined, bit is unchanged and the texts are checked here.
        if (reader) {
            std::string value;
            const bool oneField = fieldSet_.Count() == 1;
            auto following = [&](std::int32_t b) { return invert ? match_->NextClear(b) : match_->NextSet(b); };
            while (bit >= 0 && !Aborted()) {
                BeginCandidate();
                // The next candidate is determined before this one is decided. Deciding changes
                // only the current bit, so decide arrives at the same one.
                const std::int32_t next = following(bit);
                if (reader->Find(low_ + bit, next >= 0 ? low_ + next : -1)) {
                    for (std::int32_t i = fieldSet_.FirstSet(); i >= 0; i = fieldSet_.NextSet(i)) {
                        reader->Read(i, value);
                        if (oneField) PrefetchAhead(*reader, low_, next, following);
                        OnProcessText(this, value, bit);
                    }
                    ++recordsRead_;
                }
                // A candidate whose record is not found has no hit and is decided like one that
                // failed: its bit goes off, or on under "not".
                decide();
            }
        }
        // The walk through the data set itself, used when there is no direct reader. Here the
        // handler is told after each candidate and may abort.
        while (bit >= 0 && !Aborted()) {
            BeginCandidate();
            if (GotoOrdinal(low_ + bit)) {
                ProcessRecord(bit);
                ++recordsRead_;
            }
            decide();
            NotifySearch();
        }
    } catch (...) {
        // Dropped together with the status, so that TakeText does not judge texts read later, such
        // as those read for the ranking, by this phrase.
        phraseScan_.reset();
        RemoveStatus(stVerifying);
        throw;
    }
    phraseScan_.reset();
    RemoveStatus(stVerifying);
}

// Checks the phrase on a second thread while this one finds records and delivers verdicts. False
// means nothing was started and bit is untouched; true means the walk ended or was aborted.
bool TSearchDictionary::VerifyAside(TTextReader& reader, std::int32_t& bit) {
    // Without the mapping every text would be read here and its bytes go to the other thread's
    // processor: more than checking them here costs.
    std::size_t mapped = 0;
    const std::uint8_t* mapping = reader.Mapping(mapped);
    if (mapping == nullptr) return false;
    std::unique_ptr<TPhraseChecking> checking;
    try {
        checking = std::make_unique<TPhraseChecking>(*phraseScan_, kAsideBatch);
    } catch (const std::system_error&) {
        return false;  // no thread to be had: the walk checks the texts itself
    }
    // deferrable_ points into a batch owned by checking. Being declared later, this object goes
    // first, so the pointer is null before the batches are freed, even after an exception.
    struct TDeferring {
        TSearchDictionary& Owner;
        ~TDeferring() { Owner.deferrable_ = nullptr; }
    } deferring{*this};
    const std::int32_t field = fieldSet_.FirstSet();
    checking->TouchAhead(mapping, mapped);
    // Fills the checking's batch from bit on: the candidates' records are found and where their
    // texts lie noted (the texts themselves read only where the mapping does not hold them).
    auto fill = [&](TPhraseChecking::TBatch& batch) {
        while (bit >= 0 && !batch.Full()) {
            const std::int32_t next = match_->NextSet(bit);
            const std::size_t i = batch.Count;
            batch.Bits[i] = bit;
            if (!reader.Find(low_ + bit, next >= 0 ? low_ + next : -1)) {
                // Marks a missing record without losing its number: 5 is stored as -6 and comes
                // back as -1 - (-6) = 5. Bit 0 becomes -1, whereas a plain minus sign could not
                // mark it.
                batch.Bits[i] = -1 - bit;  // no record: decided when its turn comes
                batch.Read[i] = 1;
                batch.Texts[i].clear();
            } else {
                // The count before the call shows whether View added pieces for this text, in
                // which case the first of them tells the checking how far the walk has come.
                const std::size_t pieces = batch.Pieces.size();
                batch.Read[i] = reader.View(field, batch.Pieces) ? 0 : 1;
                if (batch.Read[i]) reader.Read(field, batch.Texts[i]);
                else if (batch.Pieces.size() > pieces) checking->Reached(batch.Pieces[pieces].Data);
                PrefetchAhead(reader, low_, next, [&](std::int32_t b) { return match_->NextSet(b); });
            }
            // The pieces of all texts share one list. Text i owns those from the end of text i - 1
            // up to this mark.
            batch.PieceEnds[i] = batch.Pieces.size();
            ++batch.Count;
            bit = next;
        }
    };
    // Hands a checked batch's texts to the handler in their order and decides each as the walk
    // of VerifyByReading does; false once the search is aborted (bit then at the first text
    // left undecided).
    auto deliver = [&](TPhraseChecking::TBatch& batch) {
        for (std::size_t i = 0; i < batch.Count; ++i) {
            const std::int32_t candidate = batch.Bits[i] < 0 ? -1 - batch.Bits[i] : batch.Bits[i];
            if (Aborted()) {
                // fill has already moved bit far ahead, so an abort sets it back to the first
                // candidate without a verdict. That one and those after it keep their bits.
                bit = candidate;
                return false;
            }
            BeginCandidate();
            if (batch.Bits[i] >= 0) {
                // TakeText knows this text by its address and length and then uses the verdict
                // instead of scanning, so the handler must be given this very string.
                deferrable_ = &batch.Texts[i];
                deferredVerdict_ = batch.Verdicts[i];
                OnProcessText(this, batch.Texts[i], candidate);
                deferrable_ = nullptr;
                ++recordsRead_;
            }
            // Clearing is enough here, because VerifyByReading does not take this way for "not".
            if (!hit_) match_->ClearBit(candidate);
        }
        return true;
    };
    // The batches are filled ahead while the checking thread has room for them; the oldest is
    // delivered once none is left to fill or all are out.
    for (;;) {
        // Filling comes before delivering so that the checking thread stays busy. Take hands over
        // the oldest batch, which keeps the verdicts in candidate order.
        if (bit >= 0 && checking->Out() < TPhraseChecking::kBatches) {
            fill(checking->Filling());
            checking->Check();
        } else if (checking->Out() > 0) {
            if (!deliver(checking->Take())) return true;
        } else {
            return true;
        }
    }
}

// Answers true when the text needs no further look, with hit_ holding the result. False leaves it
// to the word-by-word check in AddWordOf.
bool TSearchDictionary::TakeText(std::string_view html, std::int32_t /*ordinal*/) {
    if (!phraseScan_ || !HasStatus(stVerifying)) return false;
    // One matching text is enough for a candidate, so its remaining texts are not scanned.
    if (hit_) return true;
    // The text of the aside walk's batch, as it stands there: the checking thread checked it.
    if (deferrable_ != nullptr && html.data() == deferrable_->data() && html.size() == deferrable_->size()) {
        if (deferredVerdict_ == TPhraseChecking::vUnscannable) return false;
        hit_ = deferredVerdict_ == TPhraseChecking::vHolds;
        return true;
    }
    if (!PhraseScannable(html)) return false;
    hit_ = phraseScan_->Holds(html);
    return true;
}

void TSearchDictionary::ProcessField(platform::TField* field, std::int32_t ordinal) {
    // Kept for AddWordOf, which passes the field to OnRankWord so that a handler can weigh words
    // by where they stand.
    currentField_ = field;
    ResetTextState();
    TAbstractDictionary::ProcessField(field, ordinal);
}

void TSearchDictionary::AddWord(const std::string& raw, std::int32_t ordinal) { AddWordOf(raw, ordinal); }

// Takes one word at a time, in text order. While verifying it moves the candidate's phrase, near
// or counter state on; otherwise it adds to the hits of words the search has found.
void TSearchDictionary::AddWordOf(std::string_view raw, std::int32_t /*ordinal*/) {
    char buffer[kWordBufferSize];
    std::string folded;
    std::string_view word;
    if (!HasStatus(stVerifying)) {
        // Ranking: count the found words' occurrences.
        TNodeData data = 0;
        if (!PrepareWord(raw, buffer, folded, word) || !foundWords_.Find(word, data)) return;
        int weight = 1;
        if (OnRankWord) OnRankWord(this, currentField_, std::string(word), weight);
        // The word's number in the low half is kept and only the hits grow, by 1 or by the weight
        // a handler has set.
        foundWords_.SetCurrentData(word, FoundWordData(LowHalf(data), HighHalf(data) + weight));
        return;
    }
    if (hit_) return;
    // A word of a length no search word has is not folded at all: it matches none of them.
    const std::size_t cut = std::min<std::size_t>(raw.size(), static_cast<std::size_t>(std::max(1, wordFieldSize_)));
    // The length is taken after the cut to the key size, as the search words were prepared the
    // same way. From 64 on the mask has no bit to ask, so the word is compared.
    const bool comparable = cut >= 64 || (searchLengths_ & (std::uint64_t{1} << cut)) != 0;
    // A word never indexed compares as empty.
    if (comparable && !PrepareWord(raw, buffer, folded, word)) word = std::string_view();
    auto matches = [&](std::size_t i) { return comparable && WordMatches(i, word); };
    const std::size_t n = searchWords_.size();
    if (searchLogic_ == slPhrase) {
        // phraseState_[p] set: the words just read match the phrase's first p + 1 words.
        for (std::size_t p = n; p-- > 0;) {
            // Going from the last phrase word down, phraseState_[p - 1] still describes the
            // previous text word. For "new york" in "new new york" the second "new" leaves the
            // state {1, 0}, and "york" then completes the phrase; going upwards would use one word
            // twice.
            const bool extends = p == 0 || phraseState_[p - 1] != 0;
            phraseState_[p] = extends && matches(p) ? 1 : 0;
        }
        if (n > 0 && phraseState_[n - 1] != 0) hit_ = true;
        return;
    }
    // Holds the last search word that matches, or -1. Near needs to know which of its two words
    // came by.
    int position = -1;
    for (std::size_t i = 0; i < n; ++i)
        if (matches(i)) position = static_cast<int>(i);
    if (searchLogic_ == slNear) {
        // The sign tells which word was seen last, positive for the first and negative for the
        // second, and the size counts words from it, itself included. In "red a b car" the value
        // runs 1, 2, 3, 4, so "red near car" holds when nearWord_ is at least 4.
        if (nearDistance_ > 0) ++nearDistance_;
        if (nearDistance_ < 0) --nearDistance_;
        if (position == 0) {
            if (nearDistance_ <= -2 && -nearDistance_ <= nearWord_) hit_ = true;
            // Counting starts again at the newest occurrence, because the closest one gives the
            // shortest distance to whatever follows.
            nearDistance_ = 1;
        } else if (position == 1) {
            if (nearDistance_ >= 2 && nearDistance_ <= nearWord_) hit_ = true;
            nearDistance_ = -1;
        }
        return;
    }
    if (position < 0) return;
    if (searchLogic_ == slOr) {
        hit_ = true;
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (WordMatches(i, word)) ++searchWords_[i].Counter;
    // Counters are raised for every search word the text word matches, so one word may satisfy
    // both a plain word and a pattern. The candidate holds once none is left at zero.
    hit_ = std::all_of(searchWords_.begin(), searchWords_.end(), [](const TSearchWord& w) { return w.Counter > 0; });
}

// ---- results ----

std::vector<std::pair<std::string, int>> TSearchDictionary::GetFoundWords() {
    std::vector<std::pair<std::string, int>> list;
    CollectWords(foundWords_, list);
    return list;
}

void TSearchDictionary::SortRankList() {
    // Without a rank mode the entries go by ordinal, otherwise by CompareByRank. The sort is
    // stable, so entries that compare equal keep the order they had.
    if (rankMode_ == rmNone)
        std::stable_sort(rank_.begin(), rank_.end(),
                         [](const TRankRecord& a, const TRankRecord& b) { return a.Ordinal < b.Ordinal; });
    else
        std::stable_sort(rank_.begin(), rank_.end(),
                         [](const TRankRecord& a, const TRankRecord& b) { return CompareByRank(&a, &b) < 0; });
    rankPosition_ = -1;
}

void TSearchDictionary::BuildRankList() {
    // Set before the work, so that an empty result also counts as built and Find does not start
    // again at each step.
    rankBuilt_ = true;
    rank_.clear();
    rankPosition_ = -1;
    if (!match_ || match_->Count() == 0) return;
    if (!DataSetActive()) throw EDictionary(wiInactiveDataSet);
    // Records are taken in ordinal order until the list is full. With 300 matches and a limit of
    // 25, the ranking orders the first 25 records found and not the best 25 of all.
    const std::size_t size = static_cast<std::size_t>(std::min<std::int32_t>({8000, match_->Count(), recordLimit_}));
    const TRankMode mode = rankMode_;
    rankMode_ = rmNone;
    try {
        TCurrentRecordGuard place(DataSet());
        std::uint16_t largest = 0;
        for (std::int32_t bit = match_->FirstSet(); bit >= 0 && rank_.size() < size; bit = match_->NextSet(bit)) {
            if (!GotoOrdinal(low_ + bit)) continue;
            // The hits share the found-words dictionary, so they are zeroed for each record. The
            // word numbers in the low halves stay.
            ClearHighHalves(foundWords_);
            ProcessRecord(0);
            std::int64_t total = 0;
            SumHighHalves(foundWords_, total);
            // A record's count is kept in 16 bits, so the total is held within 0 and 65535 and
            // does not wrap around.
            const auto count = static_cast<std::uint16_t>(std::clamp<std::int64_t>(total, 0, 65535));
            rank_.push_back({CurrentOrdinal(), count, 0});
            largest = std::max(largest, count);
        }
        if (largest != 0)
            for (TRankRecord& r : rank_) r.Percent = static_cast<std::uint16_t>(r.Count * 100 / largest);
    } catch (...) {
        // A failure while counting is not passed on: the list ends up empty, and the mode is still
        // put back below.
        rank_.clear();
    }
    rankMode_ = mode;
    SortRankList();
}

bool TSearchDictionary::FindBit(std::int32_t bit, int step) {
    // Ordinals without a record are stepped over. Forward, the next three rows found are named
    // for the memory hints; a step that follows the one before takes them from there, one
    // further on, instead of looking for all three again.
    while (bit >= 0) {
        std::int32_t soon = -1, later = -1, after = -1;
        if (step > 0) {
            // With matches 3, 7, 9 and 12, the step onto 3 notes 7, 9 and 12. The step onto 7 then
            // takes 9 and 12 from there and looks up only the one after 12.
            if (aheadOf_ >= 0 && ahead_[0] == bit) {
                soon = ahead_[1];
                later = ahead_[2];
                if (later >= 0) after = match_->NextSet(later);
            } else {
                soon = match_->NextSet(bit);
                if (soon >= 0) later = match_->NextSet(soon);
                if (later >= 0) after = match_->NextSet(later);
            }
        }
        auto named = [this](std::int32_t b) { return b >= 0 ? low_ + b : 0; };
        const bool found = GotoOrdinal(low_ + bit, named(soon), named(later), named(after),
                                       step > 0 && findBit_ >= 0 && findBit_ < bit ? low_ + findBit_ : 0);
        // Noted even when the record is missing, so the next round of this loop can use it. A
        // backward step marks it as unusable.
        aheadOf_ = step > 0 ? bit : -1;
        ahead_ = {soon, later, after};
        if (found) {
            // The position moves only when a record is found, so a step that runs off the end
            // leaves it on the last record reached.
            findBit_ = bit;
            return true;
        }
        bit = step > 0 ? soon : match_->PrevSet(bit);
    }
    return false;
}

// Direction 0 goes to the first match, 1 to the next, 2 to the previous and any other value to the
// last. False means there is no match that way.
bool TSearchDictionary::Find(int direction) {
    if (!match_) return false;
    if (!DataSetActive()) throw EDictionary(wiInactiveDataSet);
    if (rankMode_ != rmNone && !rankBuilt_) BuildRankList();
    // A ranked list already built is still walked after the mode went back to none; SortRankList
    // has then put it in ordinal order.
    if (rankMode_ != rmNone || !rank_.empty()) {
        const int count = static_cast<int>(rank_.size());
        for (;;) {
            switch (direction) {
            case 0: rankPosition_ = 0; break;
            case 1: ++rankPosition_; break;
            case 2: rankPosition_ = rankPosition_ < 0 ? count - 1 : rankPosition_ - 1; break;
            default: rankPosition_ = count - 1; break;
            }
            if (rankPosition_ < 0 || rankPosition_ >= count) {
                // The position rests one place outside the list at most, so after running off the
                // end a step back lands on the last entry.
                rankPosition_ = std::clamp(rankPosition_, -1, count);
                return false;
            }
            if (GotoOrdinal(rank_[static_cast<std::size_t>(rankPosition_)].Ordinal)) return true;
            // The record behind the entry was not found. "First" goes on forwards and "last"
            // backwards, as repeating either would try the same entry for ever.
            direction = direction == 0 ? 1 : direction == 3 ? 2 : direction;
        }
    }
    switch (direction) {
    case 0: return FindBit(match_->FirstSet(), 1);
    // The noted row is used only if it was noted for the record now stood on; after a failed or
    // backward step the bitmap is asked again.
    case 1: return FindBit(aheadOf_ >= 0 && aheadOf_ == findBit_ ? ahead_[0] : match_->NextSet(findBit_), 1);
    case 2: return FindBit(findBit_ < 0 ? match_->LastSet() : match_->PrevSet(findBit_), -1);
    default: return FindBit(match_->LastSet(), -1);
    }
}

bool TSearchDictionary::FindFirst() { return Find(0); }
bool TSearchDictionary::FindNext() { return Find(1); }

// ---- the match table ----

void TSearchDictionary::FillMatchTable() {
    // With nothing to copy the method returns before the table is closed, so the table keeps the
    // rows it had.
    if (matchTable_ == nullptr || !match_ || match_->Count() == 0 || recordLimit_ <= 0) return;
    if (wordsTable_ == nullptr) throw EDictionary(wiInvalidWordsTable);
    if (!DataSetActive()) throw EDictionary(wiInactiveDataSet);
    platform::TDataSet& ds = *DataSet();
    engine::TStrataTable& m = *matchTable_;
    m.DisableControls();
    try {
        m.Close();
        ResetTable(m, true);
        for (int i = 0; i < ds.FieldCount(); ++i) {
            platform::TField* f = ds.Fields()[i];
            if (!matchTableFieldNames_.empty() &&
                std::none_of(matchTableFieldNames_.begin(), matchTableFieldNames_.end(),
                             [f](const std::string& n) { return platform::SameText(n, f->FieldName()); }))
                continue;
            // An auto-increment field would number the copies itself, so it becomes a plain
            // integer that can take the source's value.
            const platform::TFieldType type = f->DataType() == platform::ftAutoInc ? platform::ftInteger : f->DataType();
            m.FieldDefs().Add(f->FieldName(), type, f->Size(), f->Required());
        }
        const bool ranking = rankMode_ != rmNone;
        // Added after the data fields and therefore the last one, which is where the copy loop
        // writes the rank.
        if (ranking) AddRankField(m.FieldDefs());
        // Every table of the engine has an index: the match table is keyed on the ordinal field
        // (unique for an ordinal index), else indexed on its first field.
        if (m.FieldDefs().IndexOf(indexFieldName_) >= 0 && indexMode_ == imOrdinalIndex)
            m.IndexDefs().Add("", indexFieldName_, platform::ixPrimary | platform::ixUnique);
        else if (m.FieldDefs().Count() > 0)
            m.IndexDefs().Add("ndxMatch", m.FieldDefs()[0]->Name(), 0);
        m.CreateTable();
        m.Open();
        AddStatus(stMatchTable);
        TIndexState state(*this);
        // FindFirst and FindNext move the data set itself, so its record is kept for the time of
        // the copying.
        TCurrentRecordGuard place(&ds);
        bool more = FindFirst();
        std::int32_t written = 0;
        // The limit is tested here too, and the abort flag is asked for each row because the
        // handler is called after each one.
        while (more && written < recordLimit_ && !Aborted()) {
            m.Append();
            if (ranking && rankPosition_ >= 0) {
                const TRankRecord& r = rank_[static_cast<std::size_t>(rankPosition_)];
                m.Fields()[m.FieldCount() - 1]->SetAsInteger(rankMode_ == rmCount ? r.Count : r.Percent);
            }
            for (int i = 0; i < m.FieldCount(); ++i) {
                platform::TField* target = m.Fields()[i];
                // Fields are paired by name, so a rank field without a namesake in the data set
                // keeps the value set above. Null is copied as null and not as empty text.
                if (platform::TField* source = ds.FindField(target->FieldName()))
                    source->IsNull() ? target->Clear() : target->SetAsString(source->AsString());
            }
            m.Post();
            ++written;
            NotifySearch();
            more = FindNext();
        }
        // Labels, widths and the like belong to the field objects, so they are carried over once,
        // after the rows. Setting read-only last keeps it from getting in the way of the copying.
        for (int i = 0; i < m.FieldCount(); ++i) {
            platform::TField* target = m.Fields()[i];
            if (platform::TField* source = ds.FindField(target->FieldName())) {
                target->SetDisplayLabel(source->DisplayLabel());
                target->SetDisplayWidth(source->DisplayWidth());
                target->SetVisible(source->Visible());
                target->SetReadOnly(source->ReadOnly());
            }
        }
    } catch (...) {
        RemoveStatus(stMatchTable);
        m.EnableControls();
        throw;
    }
    RemoveStatus(stMatchTable);
    m.EnableControls();
}

// ---- the expression codes ----

namespace {

TSearchDictionary& DictionaryOf(TExpressionStack& stack) {
    if (stack.Dictionary() == nullptr) throw EPCodeError("Expression without its dictionary", wiGeneralError);
    return *stack.Dictionary();
}

void RequireDepth(TExpressionStack& stack, std::size_t depth) {
    // Called before the operators use FromTop, so that faulty code ends in an error instead of a
    // read below the stack's bottom.
    if (stack.Depth() < depth) throw EPCodeError("Operand missing on the expression stack", wiGeneralError);
}

// Runs a word-list search with logic, restoring the dictionary's logic afterwards.
void SearchAs(TSearchDictionary& d, TSearchLogic logic, const std::string& text) {
    // The logic stays set after the call. The operator codes note the old one beforehand and put
    // it back themselves, and after an exception finish in Run restores the caller's.
    d.SetSearchLogic(logic);
    d.SearchWords(text);
}

}  // namespace

void TRString::Execute(TExpressionStack& stack) {
    const std::string& code = stack.Code();
    // The text follows its code byte directly and ends with a zero character. With the code at 10,
    // "car" lies at 11 to 13 and the position is left on the zero at 14.
    const std::size_t start = stack.Position() + 1;
    const std::size_t end = code.find('\0', start);
    if (end == std::string::npos) throw EPCodeError("Text without its end in the search code", wiGeneralError);
    stack.Push(DictionaryOf(stack).FoldText(code.substr(start, end - start)));
    stack.SetPosition(end);
}

// Joins two operands, each of which may be unsearched text, the live result in match_ or a bitmap
// saved on the stack. In "(a and b) or (c and d)" the second "and" saves the first result, and
// "or" then combines the two bitmaps.
void TRAnd::Execute(TExpressionStack& stack) {
    RequireDepth(stack, 2);
    TSearchDictionary& d = DictionaryOf(stack);
    const TSearchLogic logic = Logic();
    const TSearchLogic before = d.SearchLogic();
    if (!stack.FromTop(1).Bits) {
        // The order of the operands does not matter to "and" and "or", so the live result is moved
        // below and the text on top is searched straight into it.
        if (stack.FromTop(0).Text == kMatchBits) std::swap(stack.FromTop(0), stack.FromTop(1));
        if (stack.FromTop(1).Text == kMatchBits) {
            SearchAs(d, logic, stack.FromTop(0).Text);
        } else {
            d.SaveResult(stack);
            d.StartMatch(logic == slAnd);
            // Neither operand has been searched, so both go through one call as two words, on a
            // bitmap started for the logic.
            SearchAs(d, logic, stack.FromTop(1).Text + " " + stack.FromTop(0).Text);
        }
    } else {
        logic == slAnd ? d.Match().AndBits(*stack.FromTop(1).Bits) : d.Match().OrBits(*stack.FromTop(1).Bits);
        // The saved bitmap has done its work and becomes the spare for the next CopyOfMatch.
        d.GiveBack(std::move(stack.FromTop(1).Bits));
    }
    d.SetSearchLogic(before);
    stack.FromTop(1).Text = std::string(kMatchBits);
    stack.Pop();
}

void TRNot::Execute(TExpressionStack& stack) {
    RequireDepth(stack, 1);
    TSearchDictionary& d = DictionaryOf(stack);
    // The operand is already a result, so turning its bits round is the whole job.
    if (stack.FromTop(0).Text == kMatchBits) {
        d.Match().InvertBits();
        return;
    }
    const TSearchLogic before = d.SearchLogic();
    // "x and not y" where x found nothing finds nothing, whatever y's list holds: y is still
    // looked up (it counts among the found words), its list is not read.
    const std::string& code = stack.Code();
    std::size_t next = stack.Position() + 1;
    while (next < code.size() && static_cast<std::uint8_t>(code[next]) == scGroup) ++next;
    // This must be worked out before SaveResult and StartMatch, which change the stack mark and
    // the bitmap it looks at. Group codes in between are stepped over to see whether an "and"
    // really comes next.
    const bool unneeded = Logic() == slNot && stack.Depth() >= 2 && stack.FromTop(1).Text == kMatchBits &&
                          d.Match().Count() == 0 && next < code.size() && static_cast<std::uint8_t>(code[next]) == scAnd;
    d.SaveResult(stack);
    d.StartMatch(Logic() == slLike);
    d.SetListsUnneeded(unneeded);
    try {
        SearchAs(d, Logic(), stack.FromTop(0).Text);
    } catch (...) {
        // The flag belongs to the dictionary, which outlives this expression. Left on, it would
        // keep later searches from reading their lists.
        d.SetListsUnneeded(false);
        throw;
    }
    d.SetListsUnneeded(false);
    d.SetSearchLogic(before);
    stack.FromTop(0).Text = std::string(kMatchBits);
}

void TRNear::Execute(TExpressionStack& stack) {
    RequireDepth(stack, 2);
    TSearchDictionary& d = DictionaryOf(stack);
    // The two operands become one text of two words, the form VerifyByReading asks for; if they
    // split into any other number it throws.
    const std::string joined = stack.FromTop(1).Text + " " + stack.FromTop(0).Text;
    stack.Pop();
    stack.FromTop(0).Text = joined;
    const TSearchLogic before = d.SearchLogic();
    d.SaveResult(stack);
    // The lists first leave the records that hold both words, and the reading then checks the
    // distance.
    d.StartMatch(true);
    SearchAs(d, slNear, joined);
    d.SetSearchLogic(before);
    stack.FromTop(0).Text = std::string(kMatchBits);
}

void TRPhrase::Execute(TExpressionStack& stack) {
    RequireDepth(stack, 1);
    TSearchDictionary& d = DictionaryOf(stack);
    const TSearchLogic before = d.SearchLogic();
    // A result the phrase is to be combined with later is moved to the stack first, as the phrase
    // needs match_ to itself and full.
    d.SaveResult(stack);
    d.StartMatch(true);
    SearchAs(d, slPhrase, stack.FromTop(0).Text);
    d.SetSearchLogic(before);
    stack.FromTop(0).Text = std::string(kMatchBits);
}

void TRExecutor::CreateCodes() {
    SetCode(scPush, std::make_unique<TRString>());
    SetCode(scAnd, std::make_unique<TRAnd>());
    SetCode(scOr, std::make_unique<TROr>());
    SetCode(scNot, std::make_unique<TRNot>());
    SetCode(scPhrase, std::make_unique<TRPhrase>());
    SetCode(scNear, std::make_unique<TRNear>());
    SetCode(scLike, std::make_unique<TRLike>());
    // TRNot skips this code when it looks for the operator that follows its operand.
    SetCode(scGroup, std::make_unique<TPush>());
}

}  // namespace search
