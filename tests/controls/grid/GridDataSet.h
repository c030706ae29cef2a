#pragma once
// A data set of many rows for the view grid's tests and benchmark. Rows are (JournalID, Title);
// keys may repeat 0 (rows the grid must never select). The order is switchable (ascending or
// descending by key, ties by insertion), the cursor is a position, so SetRecNo and RecNo cost
// nothing, and it counts what the grid makes it do: records read, cursor steps and positional
// seeks. A key can be marked unreadable to make drawing that row fail. Its record buffers are the
// framework tests' (TRecordImageDataSet), with the row's slot number as a 4-byte bookmark.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/db/base/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/StdFields.h"
#include "tests/platform/db/TestDataSet.h"

namespace gridtest {

using namespace platform;

struct TGridRow {
    std::int32_t Key = 0;
    std::string Title;
};

class TGridDataSet : public dbtest::TRecordImageDataSet {
public:
    static constexpr int kKeyNull = 0;
    static constexpr int kTitleNull = 1;
    static constexpr int kKeyOffset = 4;
    static constexpr int kTitleOffset = 8;
    static constexpr int kTitleSize = 30;
    static constexpr int kImageSize = 40;

    explicit TGridDataSet(TComponent* owner = nullptr) : TRecordImageDataSet(owner, kImageSize, 4) {}
    ~TGridDataSet() override {
        Destroying();
        CloseOnDestroy();
    }

    // Rows 1..count with key = row number and title "Row <n>" (every zeroEvery-th key is 0).
    void Fill(int count, int zeroEvery = 0) {
        for (int i = 1; i <= count; ++i)
            AddRow(TGridRow{zeroEvery > 0 && i % zeroEvery == 0 ? 0 : i, "Row " + std::to_string(i)});
    }
    void AddRow(TGridRow row) {
        rows_.push_back(std::move(row));
        if (open_) Sort();
    }
    // Like an index switch: re-sorts and stays on the same row.
    void SetDescending(bool descending) {
        if (!Active()) {
            descending_ = descending;
            return;
        }
        CheckBrowseMode();
        UpdateCursorPos();
        const int slot = cursor_ >= 0 && cursor_ < Count() ? order_[static_cast<std::size_t>(cursor_)] : -1;
        descending_ = descending;
        Sort();
        if (slot >= 0) cursor_ = pos_[static_cast<std::size_t>(slot)];
        Resync(0);
    }
    bool Descending() const { return descending_; }
    // The rows in insertion order; change them only while the data set is closed.
    std::vector<TGridRow>& Rows() { return rows_; }
    // The keys in the current order.
    std::vector<int> Keys() const {
        std::vector<int> keys;
        for (int slot : order_) keys.push_back(rows_[static_cast<std::size_t>(slot)].Key);
        return keys;
    }

    int GetRecordCalls = 0;
    int CursorSteps = 0;
    int SeekCalls = 0;
    // Reading a field of the row with this key fails (0: none).
    std::int32_t UnreadableKey = 0;
    void ResetCounters() { GetRecordCalls = CursorSteps = SeekCalls = 0; }

    bool GetFieldData(TField* field, void* buffer) override {
        TRecordBuffer rec = ActiveRecBuf();
        if (rec == nullptr) return false;
        std::int32_t key = 0;
        std::memcpy(&key, rec + kKeyOffset, 4);
        if (UnreadableKey != 0 && key == UnreadableKey && State() == dsBrowse)
            DatabaseError("Record " + std::to_string(key) + " cannot be read");
        const int col = field->FieldNo() - 1;
        if (col < 0 || rec[col] == 0) return false;
        if (buffer != nullptr) std::memcpy(buffer, rec + (col == 0 ? kKeyOffset : kTitleOffset), static_cast<std::size_t>(field->DataSize()));
        return true;
    }
    void SetFieldData(TField* field, const void* buffer) override {
        TRecordBuffer rec = ActiveRecBuf();
        if (rec == nullptr || (State() != dsEdit && State() != dsInsert)) DatabaseError(SNotEditing);
        const int col = field->FieldNo() - 1;
        rec[col] = buffer != nullptr ? 1 : 0;
        if (buffer != nullptr) std::memcpy(rec + (col == 0 ? kKeyOffset : kTitleOffset), buffer, static_cast<std::size_t>(field->DataSize()));
        DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
    }

    void SetRecNo(int value) override {
        ++SeekCalls;
        CheckBrowseMode();
        if (value == RecNo() || Count() == 0) return;
        DoBeforeScroll();
        cursor_ = std::clamp(value, 1, Count()) - 1;
        Resync(rmCenter);
        DoAfterScroll();
    }

protected:
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool) override {
        ++GetRecordCalls;
        switch (mode) {
        case gmCurrent:
            if (cursor_ < 0) return grBOF;
            if (cursor_ >= Count()) return grEOF;
            break;
        case gmNext:
            ++CursorSteps;
            if (cursor_ >= Count() - 1) {
                cursor_ = Count();
                return grEOF;
            }
            ++cursor_;
            break;
        case gmPrior:
            ++CursorSteps;
            if (cursor_ <= 0) {
                cursor_ = -1;
                return grBOF;
            }
            --cursor_;
            break;
        }
        FillBuffer(buffer, order_[static_cast<std::size_t>(cursor_)]);
        return grOK;
    }
    void InternalGotoBookmark(const void* bookmark) override {
        std::int32_t slot = 0;
        std::memcpy(&slot, bookmark, 4);
        cursor_ = slot >= 0 && slot < static_cast<int>(pos_.size()) ? pos_[static_cast<std::size_t>(slot)] : -1;
    }
    void InternalFirst() override { cursor_ = -1; }
    void InternalLast() override { cursor_ = Count(); }
    void InternalOpen() override {
        InternalInitFieldDefs();
        if (FieldCount() == 0) CreateFields();
        BindFields(true);
        SetBookmarkSize(4);
        Sort();
        open_ = true;
        cursor_ = -1;
    }
    void InternalClose() override {
        open_ = false;
        if (DefaultFields()) DestroyFields();
        else BindFields(false);
    }
    bool IsCursorOpen() const override { return open_; }
    void InternalInitFieldDefs() override {
        FieldDefs().Clear();
        FieldDefs().Add("JournalID", ftInteger, 0, false, 1);
        FieldDefs().Add("Title", ftString, kTitleSize, false, 2);
    }
    void InternalPost() override {
        if (State() == dsEdit) {
            StoreBuffer(ActiveBuffer(), order_[static_cast<std::size_t>(cursor_)]);
            Sort();
        } else {
            InternalAddRecord(ActiveBuffer(), false);
        }
    }
    void InternalAddRecord(TRecordBuffer buffer, bool) override {
        rows_.emplace_back();
        const int slot = static_cast<int>(rows_.size()) - 1;
        StoreBuffer(buffer, slot);
        Sort();
        cursor_ = pos_[static_cast<std::size_t>(slot)];
    }
    void InternalDelete() override {}
    int GetRecNo() override {
        CheckActive();
        TRecordBuffer b = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
        if (b == nullptr) return -1;
        if (State() == dsInsert && GetBookmarkFlag(b) == bfInserted) {
            // The position the new record takes: the record it stands before.
            const int next = ActiveRecord() + 1;
            if (next < RecordCountInRing()) return PositionOf(Buffers(next)) + 1;
            return Count() + 1;
        }
        if (GetBookmarkFlag(b) != bfCurrent) return -1;
        return PositionOf(b) + 1;
    }
    int GetRecordCount() override {
        CheckActive();
        return Count();
    }

private:
    int Count() const { return static_cast<int>(order_.size()); }
    int PositionOf(TRecordBuffer b) {
        std::int32_t slot = 0;
        std::memcpy(&slot, b + BookmarkOffset(), 4);
        return slot >= 0 && slot < static_cast<int>(pos_.size()) ? pos_[static_cast<std::size_t>(slot)] : -2;
    }
    void Sort() {
        order_.resize(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) order_[i] = static_cast<int>(i);
        std::stable_sort(order_.begin(), order_.end(), [this](int a, int b) {
            const std::int32_t ka = rows_[static_cast<std::size_t>(a)].Key, kb = rows_[static_cast<std::size_t>(b)].Key;
            return descending_ ? ka > kb : ka < kb;
        });
        pos_.assign(rows_.size(), -1);
        for (std::size_t p = 0; p < order_.size(); ++p) pos_[static_cast<std::size_t>(order_[p])] = static_cast<int>(p);
    }
    void FillBuffer(TRecordBuffer b, int slot) {
        const TGridRow& r = rows_[static_cast<std::size_t>(slot)];
        std::memset(b, 0, static_cast<std::size_t>(kImageSize));
        b[kKeyNull] = 1;
        std::memcpy(b + kKeyOffset, &r.Key, 4);
        b[kTitleNull] = 1;
        std::memcpy(b + kTitleOffset, r.Title.data(), std::min<std::size_t>(r.Title.size(), kTitleSize));
        SetBookmarkFlag(b, bfCurrent);
        const std::int32_t s = slot;
        SetBookmarkData(b, &s);
    }
    void StoreBuffer(TRecordBuffer b, int slot) {
        TGridRow& r = rows_[static_cast<std::size_t>(slot)];
        r.Key = 0;
        if (b[kKeyNull]) std::memcpy(&r.Key, b + kKeyOffset, 4);
        r.Title = b[kTitleNull] ? std::string(reinterpret_cast<const char*>(b + kTitleOffset),
                                               strnlen(reinterpret_cast<const char*>(b + kTitleOffset), kTitleSize))
                                : std::string();
    }

    std::vector<TGridRow> rows_;
    std::vector<int> order_;  // slots in the current order
    std::vector<int> pos_;    // slot -> position
    int cursor_ = -1;
    bool open_ = false;
    bool descending_ = false;
};

}  // namespace gridtest
