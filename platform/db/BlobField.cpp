/*
 * Reads and writes a blob field's contents through a stream that the field's data set makes,
 * opened afresh for each call and released when the call ends. A null stream counts as an empty
 * value when reading and as nothing to do when writing. The file methods wrap the stream methods,
 * and the variant value goes through the string one.
 */
#include "platform/db/BlobField.h"

#include <algorithm>

#include "platform/core/files/Streams.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/DataSet.h"

namespace platform {

namespace {
// The caller owns the stream, which may be null. A field without a data set raises instead. The
// cast is needed because const readers share this path with the writers.
std::unique_ptr<TStream> OpenStream(const TBlobField& field, TBlobStreamMode mode) {
    TDataSet* ds = field.DataSet();
    if (ds == nullptr) DatabaseErrorFmt(SFieldNotFound, {field.DisplayName()});
    return ds->CreateBlobStream(const_cast<TBlobField*>(&field), mode);
}

// Reads up to size bytes into dest, as many reads as the stream needs; the bytes read.
std::size_t ReadUpTo(TStream& s, std::uint8_t* dest, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t n = s.Read(dest + done, static_cast<std::int64_t>(size - done));
        // A read of zero or less ends the loop, so the result can be short and callers must trim
        // to it.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}
}  // namespace

TBlobField::TBlobField(TComponent* owner, TFieldType type) : TField(owner, type, 0) {}

std::int64_t TBlobField::BlobSize() const {
    std::unique_ptr<TStream> s = OpenStream(*this, bmRead);
    return s ? s->Size() : 0;
}

std::string TBlobField::AsString() const {
    std::unique_ptr<TStream> s = OpenStream(*this, bmRead);
    std::string out;
    if (!s) return out;
    // The size the stream gives in one read, then whatever it still has, to its end.
    out.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, s->Size())));
    out.resize(ReadUpTo(*s, reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
    char chunk[4096];
    for (;;) {
        const std::int64_t n = s->Read(chunk, sizeof chunk);
        if (n <= 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    return out;
}

void TBlobField::AppendTo(std::vector<std::uint8_t>& out) const {
    std::unique_ptr<TStream> s = OpenStream(*this, bmRead);
    if (!s) return;
    // Existing bytes in out stay. With 3 bytes there and a stream of size 5 that yields only 4,
    // out grows to 8 and is trimmed to 7.
    const std::size_t at = out.size();
    const auto size = static_cast<std::size_t>(std::max<std::int64_t>(0, s->Size()));
    out.resize(at + size);
    out.resize(at + ReadUpTo(*s, out.data() + at, size));
}

void TBlobField::SetAsString(const std::string& value) {
    std::unique_ptr<TStream> s = OpenStream(*this, bmWrite);
    if (s && !value.empty()) s->WriteBuffer(value.data(), static_cast<std::int64_t>(value.size()));
}

Variant TBlobField::Value() const { return Variant(AsString()); }

void TBlobField::SaveToStream(TStream& stream) const {
    std::unique_ptr<TStream> s = OpenStream(*this, bmRead);
    if (s) stream.CopyFrom(*s, 0);
}

void TBlobField::LoadFromStream(TStream& stream) {
    std::unique_ptr<TStream> s = OpenStream(*this, bmWrite);
    if (!s) return;
    // A 100-byte stream at position 40 gives 60 bytes. At its end nothing is copied, though the
    // field's stream has been opened for writing.
    const std::int64_t count = stream.Size() - stream.Position();
    if (count > 0) s->CopyFrom(stream, count);
}

void TBlobField::SaveToFile(const std::string& fileName) const {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

void TBlobField::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

}  // namespace platform
