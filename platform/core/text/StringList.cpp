/*
 * Builds the general list operations on a few virtual primitives for reading, inserting, deleting
 * and clearing lines, then supplies a vector-backed list that overrides them. In that list a
 * change first runs its checks, then calls Changing, alters items_ and calls Changed. Both
 * notifications stay silent while the update count is above zero, so compound operations hold a
 * TUpdateScope and report once. The sorted flag decides how lines enter: a sorted list places
 * added lines by binary search and refuses edits at a chosen position. That search relies on
 * items_ staying in the order of the current CompareStrings.
 */
#include "platform/core/text/StringList.h"

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/SysUtils.h"

#include <algorithm>
#include <numeric>

namespace platform {
namespace {

// Pairs BeginUpdate with EndUpdate, also when a change fails half way.
class TUpdateScope {
public:
    explicit TUpdateScope(TStrings& list) : list_(list) { list_.BeginUpdate(); }
    ~TUpdateScope() { list_.EndUpdate(); }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    TStrings& list_;
};

// The cast matters where char is signed: a Windows-1252 letter such as 0xE9 would be negative
// there and would count as blank.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

// ---- TStrings ----

TStrings::~TStrings() = default;

void TStrings::RaiseIndexError(int index) {
    throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
}

void TStrings::SetUpdateState(bool) {}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const {
    return AnsiCompareText(a, b);
}

// The object is read first because Delete drops the line that carries it. A list whose Delete
// frees objects has to override this, as TStringList does, or the reinserted pointer would be
// stale.
void TStrings::SetString(int index, std::string_view s) {
    TUpdateScope update(*this);
    void* object = Objects(index);
    Delete(index);
    InsertObject(index, s, object);
}

int TStrings::AddObject(std::string_view s, void* object) {
    const int index = Count();
    InsertObject(index, s, object);
    return index;
}

void TStrings::AddStrings(const TStrings& source) {
    TUpdateScope update(*this);
    const int n = source.Count();  // adding a list to itself adds each line once
    for (int i = 0; i < n; ++i) AddObject(source.Strings(i), source.Objects(i));
}

void TStrings::AddStrings(std::initializer_list<std::string_view> lines) {
    TUpdateScope update(*this);
    for (std::string_view line : lines) Add(line);
}

void TStrings::SetLines(const std::vector<std::string>& lines) {
    TUpdateScope update(*this);
    Clear();
    for (const std::string& line : lines) Add(line);
}

void TStrings::Assign(const TStrings& source) {
    // Without this return, Clear would empty the source before it is copied.
    if (&source == this) return;
    TUpdateScope update(*this);
    Clear();
    delimiter_ = source.delimiter_;
    quoteChar_ = source.quoteChar_;
    nameValueSeparator_ = source.nameValueSeparator_;
    strictDelimiter_ = source.strictDelimiter_;
    // Lines go through the virtual AddObject, so a sorted target puts them in its own order and,
    // with dupIgnore, may end up with fewer lines than source.
    AddStrings(source);
}

// Compares the bytes, not through CompareStrings, so "A" and "a" differ even in a list that
// ignores case.
bool TStrings::Equals(const TStrings& other) const {
    const int n = Count();
    if (n != other.Count()) return false;
    for (int i = 0; i < n; ++i)
        if (Strings(i) != other.Strings(i)) return false;
    return true;
}

int TStrings::IndexOf(std::string_view s) const {
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (CompareStrings(Strings(i), s) == 0) return i;
    return -1;
}

int TStrings::IndexOfName(std::string_view name) const {
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        const std::string line = Strings(i);
        const std::size_t at = line.find(nameValueSeparator_);
        // A line without a separator has no name and is passed over, while "=x" has an empty name
        // and matches an empty one.
        if (at != std::string::npos && CompareStrings(std::string_view(line).substr(0, at), name) == 0)
            return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const void* object) const {
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (Objects(i) == object) return i;
    return -1;
}

// Both lines are read before the first write, because SetString may delete and reinsert a line.
void TStrings::Exchange(int index1, int index2) {
    TUpdateScope update(*this);
    const std::string s1 = Strings(index1);
    void* o1 = Objects(index1);
    const std::string s2 = Strings(index2);
    void* o2 = Objects(index2);
    SetString(index1, s2);
    SetObject(index1, o2);
    SetString(index2, s1);
    SetObject(index2, o1);
}

// The target index counts in the list after the line is taken out: moving 0 to 2 in A, B, C, D
// gives B, C, A, D.
void TStrings::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    TUpdateScope update(*this);
    const std::string s = Strings(curIndex);
    void* object = Objects(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, object);
}

std::string TStrings::Names(int index) const {
    const std::string line = Strings(index);
    const std::size_t at = line.find(nameValueSeparator_);
    return at == std::string::npos ? std::string() : line.substr(0, at);
}

std::string TStrings::ValueFromIndex(int index) const {
    const std::string line = Strings(index);
    const std::size_t at = line.find(nameValueSeparator_);
    return at == std::string::npos ? std::string() : line.substr(at + 1);
}

std::string TStrings::Values(std::string_view name) const {
    const int index = IndexOfName(name);
    return index < 0 ? std::string() : ValueFromIndex(index);
}

// The whole line is rewritten, so the name takes the caller's spelling: setting "A" to 2 over
// "a=1" leaves "A=2" when case is ignored. On a sorted TStringList a new name can be added, but
// changing an existing one raises through SetString.
void TStrings::SetValue(std::string_view name, std::string_view value) {
    const int index = IndexOfName(name);
    if (value.empty()) {
        if (index >= 0) Delete(index);
        return;
    }
    std::string line(name);
    line += nameValueSeparator_;
    line += value;
    if (index < 0) Add(line);
    else SetString(index, line);
}

std::string TStrings::Text() const {
    std::string out;
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        out += Strings(i);
        out += "\r\n";
    }
    return out;
}

// Clear runs before text is read, so text must not view a line of this same list. For "a\r\n\nb"
// the CR LF pair counts as one break and the next LF as another, giving "a", "" and "b".
void TStrings::SetText(std::string_view text) {
    TUpdateScope update(*this);
    Clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            Add(text.substr(i));
            break;
        }
        Add(text.substr(i, end - i));
        i = end + 1;
        if (text[end] == '\r' && i < text.size() && text[i] == '\n') ++i;
    }
}

std::string TStrings::DelimitedTextWith(char delimiter, char quote, bool strict) const {
    const int n = Count();
    // One empty line would otherwise produce the same empty text as an empty list.
    if (n == 1 && Strings(0).empty()) return std::string(2, quote);
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i > 0) out += delimiter;
        const std::string line = Strings(i);
        const bool needsQuotes = std::any_of(line.begin(), line.end(), [&](char c) {
            return c == delimiter || c == quote || (!strict && IsBlankOrControl(c));
        });
        out += needsQuotes ? AnsiQuotedStr(line, quote) : line;
    }
    return out;
}

// Each pass reads one item, then consumes the blanks and at most one delimiter after it. Not
// strict, "a b, ,c," gives "a", "b", "", "c" and "": the blank ends "a", the second comma is met
// at the start of an item and makes it empty, and the last comma adds the final one.
void TStrings::SetDelimitedTextWith(std::string_view text, char delimiter, char quote, bool strict) {
    TUpdateScope update(*this);
    Clear();
    const std::size_t n = text.size();
    std::size_t i = 0;
    auto skipBlanks = [&] {
        if (!strict)
            while (i < n && IsBlankOrControl(text[i])) ++i;
    };
    skipBlanks();
    while (i < n) {
        // A quote character opens a quoted item only at the item's start; in a"b it is ordinary
        // text.
        if (text[i] == quote) {
            Add(AnsiExtractQuotedStr(text, i, quote));
        } else {
            const std::size_t start = i;
            while (i < n && text[i] != delimiter && (strict || !IsBlankOrControl(text[i]))) ++i;
            Add(text.substr(start, i - start));
        }
        skipBlanks();
        if (i < n && text[i] == delimiter) {
            ++i;
            if (i == n) Add("");  // a final delimiter ends an empty item
            skipBlanks();
        } else if (strict && i < n) {
            // Text after a closing quote belongs to nothing: skip to the next delimiter.
            while (i < n && text[i] != delimiter) ++i;
        }
    }
}

std::string TStrings::DelimitedText() const {
    return DelimitedTextWith(delimiter_, quoteChar_, strictDelimiter_);
}

void TStrings::SetDelimitedText(std::string_view text) {
    SetDelimitedTextWith(text, delimiter_, quoteChar_, strictDelimiter_);
}

std::string TStrings::CommaText() const { return DelimitedTextWith(',', '"', false); }

void TStrings::SetCommaText(std::string_view text) { SetDelimitedTextWith(text, ',', '"', false); }

void TStrings::BeginUpdate() {
    // Called before the count rises, since Changing reports only at zero. If a handler throws
    // here, the count is still zero and no batch is left open.
    if (updateCount_ == 0) SetUpdateState(true);
    ++updateCount_;
}

void TStrings::EndUpdate() {
    if (updateCount_ == 0) return;
    // The count must fall first, or the closing Changed would be suppressed. An EndUpdate without
    // a matching BeginUpdate has already returned above.
    --updateCount_;
    if (updateCount_ == 0) SetUpdateState(false);
}

// ---- TStringList ----

TStringList::~TStringList() {
    OnChanging = nullptr;
    OnChange = nullptr;
    if (deleter_ != nullptr)
        for (Item& item : items_) FreeObject(item.object);
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) RaiseIndexError(index);
}

void TStringList::CheckUnsorted() const {
    if (sorted_) throw EStringListError("Operation not allowed on sorted list");
}

// With a deleter set, any object that is not null is passed to it as a pointer, so a list storing
// ids from ObjectFromId must have none.
void TStringList::FreeObject(void* object) const {
    if (deleter_ != nullptr && object != nullptr) deleter_(object);
}

std::string TStringList::Strings(int index) const { return StringRef(index); }

const std::string& TStringList::StringRef(int index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)].text;
}

void* TStringList::Objects(int index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)].object;
}

void TStringList::SetObject(int index, void* object) {
    CheckIndex(index);
    Changing();
    Item& item = items_[static_cast<std::size_t>(index)];
    // Storing the same pointer again must not free it, as the line would keep a dead object. The
    // change is reported either way.
    if (item.object != object) {
        void* old = item.object;
        item.object = object;
        FreeObject(old);
    }
    Changed();
}

void TStringList::SetString(int index, std::string_view s) {
    CheckUnsorted();
    CheckIndex(index);
    Changing();
    // Writing in place leaves the object alone, where the inherited delete and reinsert would free
    // an owned one.
    items_[static_cast<std::size_t>(index)].text = s;
    Changed();
}

void TStringList::InsertObject(int index, std::string_view s, void* object) {
    CheckUnsorted();
    if (index < 0 || index > Count()) RaiseIndexError(index);
    Changing();
    items_.insert(items_.begin() + index, Item{std::string(s), object});
    Changed();
}

int TStringList::AddObject(std::string_view s, void* object) {
    int index = Count();
    // FindSorted sets index even when it finds nothing: adding "b" to "a", "c" yields 1. An
    // unsorted list skips the search, appends at Count() and ignores the duplicates setting.
    if (sorted_ && FindSorted(s, index)) {
        if (duplicates_ == dupIgnore) {
            // The object is spared when the existing line already holds it, since freeing it would
            // leave that line dangling.
            if (object != items_[static_cast<std::size_t>(index)].object) FreeObject(object);
            return index;
        }
        // Raised before any change, and the object given is not freed, so it stays with the
        // caller.
        if (duplicates_ == dupError) throw EStringListError("String list does not allow duplicates");
    }
    Changing();
    // Inserts directly because InsertObject refuses sorted lists.
    items_.insert(items_.begin() + index, Item{std::string(s), object});
    Changed();
    return index;
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    void* object = items_[static_cast<std::size_t>(index)].object;
    items_.erase(items_.begin() + index);
    // Freed after the erase, so the deleter runs when the list no longer holds the pointer.
    FreeObject(object);
    Changed();
}

void TStringList::Clear() {
    if (items_.empty()) return;
    Changing();
    std::vector<Item> old;
    // The lines are moved out first, so the list is already empty while the deleter runs.
    old.swap(items_);
    for (Item& item : old) FreeObject(item.object);
    Changed();
}

void TStringList::Exchange(int index1, int index2) {
    CheckUnsorted();
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(items_[static_cast<std::size_t>(index1)], items_[static_cast<std::size_t>(index2)]);
    Changed();
}

void TStringList::Move(int curIndex, int newIndex) {
    CheckUnsorted();
    CheckIndex(curIndex);
    // Must be an existing index; as the insertion follows the removal, Count() - 1 makes the line
    // the last one.
    CheckIndex(newIndex);
    if (curIndex == newIndex) return;
    Changing();
    Item item = std::move(items_[static_cast<std::size_t>(curIndex)]);
    items_.erase(items_.begin() + curIndex);
    items_.insert(items_.begin() + newIndex, std::move(item));
    Changed();
}

int TStringList::IndexOf(std::string_view s) const {
    if (!sorted_) return TStrings::IndexOf(s);
    int index = 0;
    return FindSorted(s, index) ? index : -1;
}

// Lines before low compare below s and lines after high do not. An equal line only sets found and
// the search goes on to the left, so low ends at the first equal one: for "b" in "a", "b", "b",
// "c", mid is 1, then 0, and index becomes 1.
bool TStringList::FindSorted(std::string_view s, int& index) const {
    int low = 0;
    int high = Count() - 1;
    bool found = false;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const int c = CompareStrings(items_[static_cast<std::size_t>(mid)].text, s);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) found = true;
        }
    }
    index = low;
    return found;
}

bool TStringList::Find(std::string_view s, int& index) const {
    if (sorted_) return FindSorted(s, index);
    const int at = TStrings::IndexOf(s);
    index = at < 0 ? Count() : at;
    return at >= 0;
}

void TStringList::SortItems() {
    std::stable_sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) {
        return CompareStrings(a.text, b.text) < 0;
    });
}

void TStringList::Sort() {
    if (sorted_ || items_.size() < 2) return;
    Changing();
    SortItems();
    Changed();
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
    if (sorted_ || items_.size() < 2) return;
    Changing();
    // Indexes are sorted instead of items because compare reads lines by index and needs them
    // unmoved until the order is final. For "c", "a", "b" in alphabetical order, 0, 1, 2 becomes
    // 1, 2, 0.
    std::vector<int> order(items_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(items_.size());
    for (int i : order) sorted.push_back(std::move(items_[static_cast<std::size_t>(i)]));
    items_.swap(sorted);
    Changed();
}

void TStringList::SetSorted(bool sorted) {
    if (sorted == sorted_) return;
    // Must come before the flag is set, because Sort returns at once on a sorted list. Switching
    // sorting off keeps the present order.
    if (sorted) Sort();
    sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
    if (caseSensitive == caseSensitive_) return;
    caseSensitive_ = caseSensitive;
    if (sorted_ && items_.size() > 1) {
        Changing();
        // Calls SortItems because Sort does nothing while sorted_ is set. The new comparison is
        // already in force, and binary search would miss lines left in the old order.
        SortItems();
        Changed();
    }
}

void TStringList::SetCapacity(int capacity) {
    // Only reserves room; a capacity at or below the count is ignored and drops no lines.
    if (capacity > Count()) items_.reserve(static_cast<std::size_t>(capacity));
}

// The inherited IndexOf and IndexOfName call this too, so the case setting also governs lookups by
// name.
int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
    return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// Runs with the update count at zero at both ends of a batch, so these calls get through to the
// handlers.
void TStringList::SetUpdateState(bool updating) {
    if (updating) Changing();
    else Changed();
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging) OnChanging(*this);
}

void TStringList::Changed() {
    if (UpdateCount() == 0 && OnChange) OnChange(*this);
}

}  // namespace platform
