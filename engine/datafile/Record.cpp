#include "engine/datafile/Record.h"

#include <algorithm>
#include <cstring>

#include "engine/datafile/DataFile.h"
#include "engine/datafile/LittleEndian.h"
#include "engine/files/EngineError.h"
#include "engine/files/Scrambler.h"

namespace engine {

TRecord::TRecord(TDataFile& owner) : owner_(owner), buffer_(owner.GetRecordSize(), 0) {}

void TRecord::Pin() {
    if (pinCount_ >= kMaxPins) RaiseEngineError(kErrRecordBuffersCorrupt, owner_.FileName());
    ++pinCount_;
}

void TRecord::Unpin() noexcept {
    if (pinCount_ > 0) --pinCount_;
}

void TRecord::Clear(bool forInsert) {
    std::fill(buffer_.begin(), buffer_.end(), std::uint8_t{0});
    if (forInsert) {
        if (!owner_.Restructuring()) SetRecordID(owner_.NextRecordID());
        modified_ = true;
    }
}

void TRecord::LoadFrom(std::uint8_t* image) {
    const std::size_t stored = owner_.GetStoredRecordSize();
    if (owner_.IsEncrypted()) UnscrambleBuffer(image, stored, RecordSeedPair);
    std::memcpy(buffer_.data(), image, stored);
    modified_ = false;
}

void TRecord::CopyStoredImage(std::uint8_t* image) const {
    const std::size_t stored = owner_.GetStoredRecordSize();
    std::memcpy(image, buffer_.data(), stored);
    if (owner_.IsEncrypted()) ScrambleBuffer(image, stored, RecordSeedPair);
}

void TRecord::StoreTo(std::uint8_t* image) {
    CopyStoredImage(image);
    modified_ = false;
}

void TRecord::CopyFieldsFrom(const std::uint8_t* buffer) {
    std::memcpy(buffer_.data() + RecordLayout::FirstField, buffer + RecordLayout::FirstField,
                buffer_.size() - RecordLayout::FirstField);
    modified_ = true;
}

std::uint8_t TRecord::GetStatus() const noexcept { return buffer_[RecordLayout::Status]; }
void TRecord::SetStatus(std::uint8_t value) noexcept {
    buffer_[RecordLayout::Status] = value;
    modified_ = true;
}
std::uint32_t TRecord::GetNextFree() const noexcept {
    return ReadU32(&buffer_[RecordLayout::NextFree]);
}
void TRecord::SetNextFree(std::uint32_t value) noexcept {
    WriteU32(&buffer_[RecordLayout::NextFree], value);
    modified_ = true;
}
std::int32_t TRecord::GetRecordID() const noexcept {
    return ReadI32(&buffer_[RecordLayout::RecordID]);
}
void TRecord::SetRecordID(std::int32_t value) noexcept {
    WriteI32(&buffer_[RecordLayout::RecordID], value);
    modified_ = true;
}

}  // namespace engine
