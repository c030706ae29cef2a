#pragma once
// TStrings, the abstract list of text lines with an object per line that lists, list boxes and
// memo lines share, and TStringList, the stand-alone list: sortable, with duplicate control,
// name=value lines, comma texts and loading and saving of text files.
//
// Lines are Windows-1252. Each line carries a void* object that the list does not own, unless a
// TStringList is given a deleter (SetOwnsObjects); many callers store a 32-bit id there
// (ObjectFromId / IdFromObject). Index errors raise EStringListError
// "List index out of bounds (n)".

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TStream;

// A 32-bit id carried as a line's object, and back.
inline void* ObjectFromId(std::int32_t id) noexcept {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}
inline std::int32_t IdFromObject(const void* object) noexcept {
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(object));
}

class TStrings {
public:
    TStrings() = default;
    virtual ~TStrings();
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;

    // ---- what every list provides ----
    virtual int Count() const = 0;
    // The line at index (0 <= index < Count()).
    virtual std::string Strings(int index) const = 0;
    virtual void* Objects(int index) const = 0;
    virtual void SetObject(int index, void* object) = 0;
    // Inserts a line before index (0 <= index <= Count()).
    virtual void InsertObject(int index, std::string_view s, void* object) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    // Replaces the text of a line, keeping its object.
    virtual void SetString(int index, std::string_view s);

    // ---- built on the above ----
    void Insert(int index, std::string_view s) { InsertObject(index, s, nullptr); }
    // Appends a line (a sorted list puts it in its place) and returns its index.
    int Add(std::string_view s) { return AddObject(s, nullptr); }
    virtual int AddObject(std::string_view s, void* object);
    void AddStrings(const TStrings& source);
    void AddStrings(std::initializer_list<std::string_view> lines);
    // Replaces every line by lines, without objects, in one update.
    void SetLines(const std::vector<std::string>& lines);
    // Replaces lines and objects by those of source, and takes over its delimiter, quote
    // character, name-value separator and strict-delimiter setting.
    virtual void Assign(const TStrings& source);
    // Test hook: same lines in the same order (objects are not compared).
    bool Equals(const TStrings& other) const;

    // The first line equal to s under the list's comparison; -1 when none.
    virtual int IndexOf(std::string_view s) const;
    // The first name=value line whose name equals name under the list's comparison; -1 when none.
    int IndexOfName(std::string_view name) const;
    int IndexOfObject(const void* object) const;  // test hook

    virtual void Exchange(int index1, int index2);
    // Takes the line at curIndex out and puts it at newIndex, with its object.
    virtual void Move(int curIndex, int newIndex);

    // ---- name=value lines ----
    // The text before the first separator of the line; empty when it has none.
    std::string Names(int index) const;
    // The text after the first separator of the line; empty when it has none.
    std::string ValueFromIndex(int index) const;
    // The value of the first line named name; empty when there is none.
    std::string Values(std::string_view name) const;
    // Sets the value of the first line named name, appending name=value when there is none; an
    // empty value deletes that line instead.
    void SetValue(std::string_view name, std::string_view value);

    // ---- whole-list texts ----
    // Every line followed by CR LF.
    std::string Text() const;
    // Replaces the lines by those of text, split at CR LF, LF or CR; a final line break makes no
    // empty last line.
    void SetText(std::string_view text);

    // Test hooks, the delimited form of the list (no program reads or writes it; the tests pin it
    // down, and Assign copies its settings):
    void SetDelimiter(char c) noexcept { delimiter_ = c; }
    void SetQuoteChar(char c) noexcept { quoteChar_ = c; }
    // When true, DelimitedText splits only at the delimiter (blanks are text) and quotes only
    // lines holding the delimiter or quote character.
    void SetStrictDelimiter(bool strict) noexcept { strictDelimiter_ = strict; }
    // The lines joined by the delimiter; a line holding a blank or control character, the
    // delimiter or the quote character is quoted with the quote doubled inside. A list of one
    // empty line gives two quote characters, so that it reads back as one line.
    std::string DelimitedText() const;
    // Replaces the lines by the items of text: items end at an unquoted delimiter or blank,
    // blanks around items are skipped, a quoted item may hold anything, empty items between
    // delimiters are kept and a final delimiter adds an empty item.
    void SetDelimitedText(std::string_view text);
    // DelimitedText with "," and '"' whatever SetDelimiter and SetQuoteChar chose.
    std::string CommaText() const;
    void SetCommaText(std::string_view text);

    // ---- files ----
    // Replaces the lines by those of the file; a file that is valid UTF-8 with non-ASCII bytes
    // (or has a UTF-8 byte order mark) is converted to Windows-1252, anything else is taken as
    // Windows-1252. A file that cannot be opened raises EFOpenError and leaves the list as it
    // was; a read failure raises EReadError. fileName is Windows-1252.
    void LoadFromFile(const std::string& fileName);
    // Writes Text() to the file, replacing it as a whole: a failure raises EFCreateError (or
    // EWriteError) and leaves an existing file as it was. A read-only file is not replaced.
    void SaveToFile(const std::string& fileName) const;

    // Replaces the lines by the text from the stream's position to its end, decoded as
    // LoadFromFile does.
    void LoadFromStream(TStream& stream);
    // Writes Text() at the stream's position; a short write raises EWriteError.
    void SaveToStream(TStream& stream) const;

    // ---- change notification ----
    // Between BeginUpdate and the matching EndUpdate a list reports no single changes; the
    // outermost pair reports one change around the whole batch.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const noexcept { return updateCount_; }

protected:
    // Called when the outermost BeginUpdate starts (true) and EndUpdate ends (false).
    virtual void SetUpdateState(bool updating);
    // The comparison of IndexOf, IndexOfName and sorting: < 0, 0 or > 0.
    virtual int CompareStrings(std::string_view a, std::string_view b) const;
    // Raises EStringListError "List index out of bounds (index)".
    [[noreturn]] static void RaiseIndexError(int index);

private:
    std::string DelimitedTextWith(char delimiter, char quote, bool strict) const;
    void SetDelimitedTextWith(std::string_view text, char delimiter, char quote, bool strict);

    int updateCount_ = 0;
    char delimiter_ = ',';
    char quoteChar_ = '"';
    char nameValueSeparator_ = '=';
    bool strictDelimiter_ = false;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };
using enum TDuplicates;

class TStringList;
// < 0 when the line at index1 sorts before the one at index2, 0 when equal, > 0 after.
using TStringListSortCompare = std::function<int(const TStringList& list, int index1, int index2)>;
// Frees an object that an owning list holds.
using TObjectDeleter = void (*)(void* object);
template <typename T>
void DeleteObject(void* object) {
    delete static_cast<T*>(object);
}

class TStringList : public TStrings {
public:
    TStringList() = default;
    // Frees owned objects; reports no change.
    ~TStringList() override;

    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Strings(int index) const override;
    // The line at index without copying; valid until the list changes.
    const std::string& StringRef(int index) const;
    void* Objects(int index) const override;
    // An owning list frees the object it replaces.
    void SetObject(int index, void* object) override;
    // A sorted list refuses these four with EStringListError "Operation not allowed on sorted
    // list": a line put at a chosen place would break the order.
    void SetString(int index, std::string_view s) override;
    void InsertObject(int index, std::string_view s, void* object) override;
    void Exchange(int index1, int index2) override;
    void Move(int curIndex, int newIndex) override;
    // A sorted list puts the line in its place. When an equal line is there: dupIgnore adds
    // nothing and returns that line's index (an owning list frees the object given), dupError
    // raises EStringListError "String list does not allow duplicates", dupAccept adds it
    // before the equal lines.
    int AddObject(std::string_view s, void* object) override;
    // An owning list frees the line's object.
    void Delete(int index) override;
    void Clear() override;
    int IndexOf(std::string_view s) const override;

    // ---- order ----
    bool Sorted() const noexcept { return sorted_; }  // test hook
    // Switching sorting on sorts the list; existing equal lines stay.
    void SetSorted(bool sorted);
    // Sorts an unsorted list (a sorted list is in order already); equal lines keep their order.
    void Sort();
    // Test hook: sorts an unsorted list with compare, which sees the list as it was before the sort.
    void CustomSort(const TStringListSortCompare& compare);
    // Binary search in a sorted list: true when s is there, index at the first equal line;
    // otherwise index where s would go. An unsorted list is searched line by line (index is
    // Count() when s is missing).
    bool Find(std::string_view s, int& index) const;

    TDuplicates Duplicates() const noexcept { return duplicates_; }
    void SetDuplicates(TDuplicates duplicates) noexcept { duplicates_ = duplicates; }

    // Off (the default): lines compare as AnsiCompareText; on: as AnsiCompareStr. A sorted list
    // sorts again when this changes.
    void SetCaseSensitive(bool caseSensitive);

    // With a deleter, the list owns its objects and frees them on Delete, Clear, SetObject and
    // destruction (Assign and AddStrings copy the pointers, so an owning list must not take
    // objects another list owns). nullptr ends ownership without freeing anything.
    void SetOwnsObjects(TObjectDeleter deleter) noexcept { deleter_ = deleter; }

    void SetCapacity(int capacity);

    // Before and after every change (outside BeginUpdate/EndUpdate; once around a batch).
    std::function<void(TStringList& sender)> OnChanging;
    std::function<void(TStringList& sender)> OnChange;

protected:
    void SetUpdateState(bool updating) override;
    int CompareStrings(std::string_view a, std::string_view b) const override;
    virtual void Changing();
    virtual void Changed();

private:
    struct Item {
        std::string text;
        void* object = nullptr;
    };

    void CheckIndex(int index) const;
    void CheckUnsorted() const;
    void FreeObject(void* object) const;
    void SortItems();
    // Binary search for the first line not below s.
    bool FindSorted(std::string_view s, int& index) const;

    std::vector<Item> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    TDuplicates duplicates_ = dupIgnore;
    TObjectDeleter deleter_ = nullptr;
};

}  // namespace platform
