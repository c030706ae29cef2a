#include "engine/files/RollbackJournal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

#include "engine/base/EngineError.h"
#include "engine/base/LittleEndian.h"
#include "engine/base/ShortString.h"
#include "engine/files/FileHandler.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"

namespace engine {

namespace L = JournalLayout;

namespace {

constexpr char kMagic[L::MagicSize] = {'S', 't', 'r', 'a', 't', 'a', 'R', 'J'};

// Eight tables, so that the checksum takes eight bytes a step (a journal holds tens of KB per
// change): table 0 is the byte-wise CRC table, table k the CRC of a byte followed by k zero bytes.
using TCrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr TCrcTables MakeCrcTables() {
    TCrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::uint32_t n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    return tables;
}
constexpr TCrcTables kCrcTables = MakeCrcTables();

std::atomic<std::uint64_t>& WrittenBytes() {
    static std::atomic<std::uint64_t> bytes{0};
    return bytes;
}

const std::uint8_t kEmptyHeader[L::HeaderSize] = {};

// Whether bytes (the start of a journal, as far as it reaches) are an emptied header. A journal
// without bytes is empty too.
bool ZeroedHeader(const std::uint8_t* data, std::size_t size) noexcept {
    const std::size_t n = std::min(size, L::HeaderSize);
    return n == 0 || std::memcmp(data, kEmptyHeader, n) == 0;
}

// The journal is read in pieces of this size: the body of a journal of any size costs this much.
constexpr std::size_t kReadPage = 64 * 1024;

// The running CRC-32 state (not inverted) after size more bytes.
std::uint32_t CrcUpdate(std::uint32_t crc, const std::uint8_t* data, std::size_t size) noexcept {
    const auto& t = kCrcTables;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const std::uint32_t one = ReadU32(data + i) ^ crc;
        const std::uint32_t two = ReadU32(data + i + 4);
        crc = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^
              t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
    }
    for (; i < size; ++i) crc = t[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Has reader gather header's old lengths and every before-image it walks into contents.
void CollectImages(const TJournalHeader& header, TJournalBodyReader& reader, TJournalContents& contents) {
    contents.OldLengths = header.OldLengths;
    reader.OnImage = [&contents](std::uint8_t file, std::int32_t offset, std::uint32_t) {
        contents.Images.push_back({file, offset, {}});
    };
    reader.OnBytes = [&contents](std::uint8_t, std::int64_t, const std::uint8_t* bytes, std::size_t count) {
        contents.Images.back().Bytes.insert(contents.Images.back().Bytes.end(), bytes, bytes + count);
    };
}

// Attempts at opening a journal that another process is deleting at that moment (an empty one,
// on its close).
constexpr int kOpenAttempts = 50;
constexpr unsigned kOpenWait = 2;

}  // namespace

std::uint32_t JournalChecksum(const std::uint8_t* data, std::size_t size) noexcept {
    return CrcUpdate(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

namespace {

std::vector<TBeforeImageView> ImageViews(const TJournalContents& contents) {
    std::vector<TBeforeImageView> images;
    images.reserve(contents.Images.size());
    for (const TBeforeImage& image : contents.Images) images.push_back({image.File, image.Offset, image.Bytes});
    return images;
}

}  // namespace

std::vector<std::uint8_t> EncodeJournal(const TJournalContents& contents) {
    return EncodeJournal(contents.OldLengths, ImageViews(contents));
}

namespace {

// The header of a journal whose body of bodyLength bytes holds imageCount before-images.
void EncodeJournalHeader(std::uint8_t* head, const std::array<std::int32_t, kJournalFiles>& oldLengths,
                         std::size_t imageCount, std::size_t bodyLength, std::uint32_t bodyChecksum) {
    std::memset(head, 0, L::HeaderSize);
    std::memcpy(head + L::Magic, kMagic, L::MagicSize);
    WriteU32(head + L::Version, kJournalVersion);
    for (std::size_t n = 0; n < kJournalFiles; ++n)
        WriteU32(head + L::OldLengths + 4 * n, static_cast<std::uint32_t>(oldLengths[n]));
    WriteU32(head + L::ImageCount, static_cast<std::uint32_t>(imageCount));
    WriteU32(head + L::BodyLength, static_cast<std::uint32_t>(bodyLength));
    WriteU32(head + L::BodyChecksum, bodyChecksum);
    WriteU32(head + L::HeaderChecksum, JournalChecksum(head, L::HeaderChecksum));
}

std::size_t BodyLength(std::span<const TBeforeImageView> images) {
    std::size_t body = 0;
    for (const TBeforeImageView& image : images) body += L::ImageHeaderSize + image.Bytes.size();
    return body;
}

void AppendImageHeader(std::vector<std::uint8_t>& bytes, const TBeforeImageView& image) {
    std::uint8_t head[L::ImageHeaderSize] = {};
    head[0] = image.File;
    WriteU32(head + 4, static_cast<std::uint32_t>(image.Offset));
    WriteU32(head + 8, static_cast<std::uint32_t>(image.Bytes.size()));
    bytes.insert(bytes.end(), head, head + L::ImageHeaderSize);
}

// A journal longer than this is written in pieces of about this length: a unit that rewrites
// most of a large table journals megabytes, which built whole in memory cost their allocation
// and a page fault every 4 KB. The piece's own memory is new to a process at its first such unit
// too (a search that marks nearly every entry of a journal of 10,000 journals about 1 MB): a
// write more per 64 KB costs far less than the faults of a larger piece.
constexpr std::size_t kWritePiece = 64 * 1024;

}  // namespace

std::vector<std::uint8_t> EncodeJournal(const std::array<std::int32_t, kJournalFiles>& oldLengths,
                                        std::span<const TBeforeImageView> images) {
    const std::size_t body = BodyLength(images);
    // Built by appending: a commit's journal holds megabytes, which a zero-filled buffer would
    // touch twice.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(L::HeaderSize + body);
    bytes.resize(L::HeaderSize, 0);
    for (const TBeforeImageView& image : images) {
        AppendImageHeader(bytes, image);
        bytes.insert(bytes.end(), image.Bytes.begin(), image.Bytes.end());
    }
    EncodeJournalHeader(bytes.data(), oldLengths, images.size(), body,
                        JournalChecksum(bytes.data() + L::HeaderSize, body));
    return bytes;
}

TJournalState DecodeJournalHeader(const std::uint8_t* head, std::size_t headSize, std::int64_t fileSize,
                                  TJournalHeader& header) noexcept {
    if (ZeroedHeader(head, headSize)) return TJournalState::Empty;
    if (headSize < L::HeaderSize || std::memcmp(head + L::Magic, kMagic, L::MagicSize) != 0 ||
        ReadU32(head + L::HeaderChecksum) != JournalChecksum(head, L::HeaderChecksum))
        return TJournalState::Torn;
    // From here the header is whole: whatever it says that no unit can have written is refused
    // rather than applied, before any of the body is read.
    if (ReadU32(head + L::Version) != kJournalVersion) return TJournalState::Insane;
    TJournalHeader decoded;
    std::int64_t oldBytes = 0;
    for (std::size_t n = 0; n < kJournalFiles; ++n) {
        decoded.OldLengths[n] = ReadI32(head + L::OldLengths + 4 * n);
        if (decoded.OldLengths[n] < -1 || decoded.OldLengths[n] > kMaxFileEnd) return TJournalState::Insane;
        oldBytes += std::max(decoded.OldLengths[n], 0);
    }
    decoded.ImageCount = ReadU32(head + L::ImageCount);
    decoded.BodyLength = ReadU32(head + L::BodyLength);
    decoded.BodyChecksum = ReadU32(head + L::BodyChecksum);
    // A unit keeps the old bytes of disjoint runs within the files' old lengths, each run behind
    // its image header: a longer body holds what no unit overwrote.
    if (decoded.BodyLength > oldBytes + std::int64_t{L::ImageHeaderSize} * decoded.ImageCount)
        return TJournalState::Insane;
    // The header was written with its body in one write: a body the file does not hold was cut
    // short.
    if (fileSize - std::int64_t{L::HeaderSize} < decoded.BodyLength) return TJournalState::Torn;
    header = decoded;
    return TJournalState::Valid;
}

void TJournalBodyReader::Feed(const std::uint8_t* data, std::size_t count) {
    if (fed_ >= header_.BodyLength) return;
    // Bytes after the body are what an earlier, longer unit left: the header's body length,
    // under its checksum, says where this unit ends.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, header_.BodyLength - fed_));
    crc_ = CrcUpdate(crc_, data, count);
    const std::uint64_t end = fed_ + count;
    while (fed_ < end && !insane_) {
        const std::size_t rest = static_cast<std::size_t>(end - fed_);
        std::size_t take = 0;
        if (left_ > 0) {
            take = std::min<std::size_t>(rest, left_);
            if (OnBytes) OnBytes(file_, at_, data, take);
            at_ += static_cast<std::int64_t>(take);
            left_ -= static_cast<std::uint32_t>(take);
        } else if (imagesStarted_ == header_.ImageCount) {
            insane_ = true;  // bytes after the last image
        } else {
            take = std::min(rest, L::ImageHeaderSize - headFill_);
            std::memcpy(imageHead_ + headFill_, data, take);
            headFill_ += take;
        }
        data += take;
        fed_ += take;
        if (headFill_ == L::ImageHeaderSize) StartImage();
    }
    fed_ = end;
}

void TJournalBodyReader::StartImage() {
    headFill_ = 0;
    ++imagesStarted_;
    const std::uint8_t file = imageHead_[0];
    const std::uint32_t offset = ReadU32(imageHead_ + 4);
    const std::uint32_t length = ReadU32(imageHead_ + 8);
    if (file >= kJournalFiles || imageHead_[1] != 0 || imageHead_[2] != 0 || imageHead_[3] != 0 || length == 0 ||
        std::int64_t{offset} + length > header_.OldLengths[file] || length > header_.BodyLength - fed_) {
        insane_ = true;
        return;
    }
    file_ = file;
    at_ = offset;
    left_ = length;
    if (OnImage) OnImage(file, static_cast<std::int32_t>(offset), length);
}

TJournalState TJournalBodyReader::Finish() const noexcept {
    if (fed_ < header_.BodyLength || (crc_ ^ 0xFFFFFFFFu) != header_.BodyChecksum) return TJournalState::Torn;
    // An image header cut off by the end of the body, or fewer images than the header counts.
    if (insane_ || headFill_ > 0 || imagesStarted_ != header_.ImageCount) return TJournalState::Insane;
    return TJournalState::Valid;
}

TJournalState DecodeJournal(const std::uint8_t* data, std::size_t size, TJournalContents& contents) {
    TJournalHeader header;
    const TJournalState state =
        DecodeJournalHeader(data, std::min(size, L::HeaderSize), static_cast<std::int64_t>(size), header);
    if (state != TJournalState::Valid) return state;
    TJournalContents decoded;
    TJournalBodyReader reader(header);
    CollectImages(header, reader, decoded);
    reader.Feed(data + L::HeaderSize, header.BodyLength);
    const TJournalState verdict = reader.Finish();
    if (verdict == TJournalState::Valid) contents = std::move(decoded);
    return verdict;
}

// ---- TRollbackJournal ----

std::string TRollbackJournal::NameFor(const std::string& dataFileName) {
    return StripExtension(dataFileName) + kJournalExtension;
}

void TRollbackJournal::SetFileName(const std::string& name) {
    if (name == name_) return;
    Close();
    name_ = name;
}

void TRollbackJournal::Fail(std::uint16_t code) const { RaiseEngineError(code, name_); }

std::uint64_t TRollbackJournal::BytesWritten() noexcept { return WrittenBytes().load(); }

void TRollbackJournal::Open(bool create) {
    if (file_.IsOpen()) return;
    platform::TFileStatus status;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (attempt > 0) platform::Wait(kOpenWait);
        status = file_.Open(name_, platform::TFileAccess::ReadWrite, platform::TFileShare::DenyNone);
        if (status.Ok()) break;
        if (status.Kind() != platform::TFileErrorKind::NotFound) continue;
        if (!create) break;
        // Made only under the header lock, where no other process writes a journal: creating
        // empties nothing anybody needs.
        status = file_.Create(name_, platform::TFileShare::DenyNone);
        if (status.Ok()) break;
    }
    if (status.Failed()) Fail(status.Kind() == platform::TFileErrorKind::SharingViolation ? kErrAccessDenied
                                                                                           : MapOSError(status));
    // Whoever made the journal, this handle has not yet seen its name reach the disk.
    nameForced_ = false;
}

bool TRollbackJournal::HeaderIsEmpty(platform::TWinFile& file) {
    std::uint8_t header[L::HeaderSize];
    std::size_t done = 0;
    if (file.ReadAt(0, header, sizeof header, done).Failed()) Fail(kErrRead);
    return ZeroedHeader(header, done);
}

void TRollbackJournal::Close() noexcept {
    if (!file_.IsOpen()) return;
    bool empty = false;
    try {
        empty = HeaderIsEmpty(file_);
    } catch (const EStrataEngineError&) {
    }
    file_.Close();
    extent_ = 0;
    // A table without a unit in progress leaves no journal behind; while another process still
    // holds it, the delete is refused and the journal stays, empty.
    if (empty) platform::DeleteFile(name_);
}

bool TRollbackJournal::HasContent() {
    if (file_.IsOpen()) return !HeaderIsEmpty(file_);
    if (!platform::FileExists(name_)) return false;
    platform::TWinFile probe;
    if (probe.Open(name_, platform::TFileAccess::Read, platform::TFileShare::DenyNone).Failed()) return true;
    try {
        return !HeaderIsEmpty(probe);
    } catch (const EStrataEngineError&) {
        return true;
    }
}

TJournalState TRollbackJournal::ReadHeader(TJournalHeader& header) {
    Open();
    std::int64_t size = 0;
    if (file_.Size(size).Failed()) Fail(kErrRead);
    std::uint8_t head[L::HeaderSize];
    std::size_t done = 0;
    if (file_.ReadAt(0, head, sizeof head, done).Failed()) Fail(kErrRead);
    return DecodeJournalHeader(head, done, std::max<std::int64_t>(size, static_cast<std::int64_t>(done)), header);
}

TJournalState TRollbackJournal::ReadBody(const TJournalHeader& header, TJournalBodyReader& reader) {
    Open();
    std::vector<std::uint8_t> page(std::min<std::size_t>(kReadPage, header.BodyLength));
    for (std::uint64_t at = 0; at < header.BodyLength;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(page.size(), header.BodyLength - at));
        std::size_t done = 0;
        if (file_.ReadAt(static_cast<std::int64_t>(L::HeaderSize + at), page.data(), want, done).Failed())
            Fail(kErrRead);
        if (done == 0) break;  // the file ends before the body: Finish says torn
        reader.Feed(page.data(), done);
        at += done;
    }
    return reader.Finish();
}

TJournalState TRollbackJournal::Read(TJournalContents& contents) {
    TJournalHeader header;
    const TJournalState state = ReadHeader(header);
    if (state != TJournalState::Valid) return state;
    TJournalContents decoded;
    TJournalBodyReader reader(header);
    CollectImages(header, reader, decoded);
    const TJournalState verdict = ReadBody(header, reader);
    if (verdict == TJournalState::Valid) contents = std::move(decoded);
    return verdict;
}

void TRollbackJournal::Write(const TJournalContents& contents, bool durable) {
    Write(contents.OldLengths, ImageViews(contents), durable);
}

void TRollbackJournal::Write(const std::array<std::int32_t, kJournalFiles>& oldLengths,
                             std::span<const TBeforeImageView> images, bool durable) {
    Open();
    const std::size_t body = BodyLength(images);
    platform::TFileStatus status;
    if (L::HeaderSize + body <= kWritePiece) {
        const std::vector<std::uint8_t> bytes = EncodeJournal(oldLengths, images);
        status = file_.WriteAt(0, bytes.data(), bytes.size());
    } else {
        // The body goes first, a piece at a time, and the header that makes it count last. The
        // header is zeroed before: a body written over an earlier unit's never counts with that
        // unit's header.
        status = file_.WriteAt(0, kEmptyHeader, sizeof kEmptyHeader);
        std::vector<std::uint8_t> piece;
        piece.reserve(2 * kWritePiece + L::ImageHeaderSize);
        std::uint32_t crc = 0xFFFFFFFFu;
        std::int64_t at = L::HeaderSize;
        const auto write = [&](std::span<const std::uint8_t> bytes) {
            crc = CrcUpdate(crc, bytes.data(), bytes.size());
            if (status.Ok()) status = file_.WriteAt(at, bytes.data(), bytes.size());
            at += static_cast<std::int64_t>(bytes.size());
        };
        for (const TBeforeImageView& image : images) {
            // An image as long as a piece is written from where it lies, after its header.
            AppendImageHeader(piece, image);
            const bool large = image.Bytes.size() >= kWritePiece;
            if (!large) piece.insert(piece.end(), image.Bytes.begin(), image.Bytes.end());
            if (large || piece.size() >= kWritePiece) {
                write(piece);
                piece.clear();
            }
            if (large) write(image.Bytes);
        }
        if (!piece.empty()) write(piece);
        std::uint8_t head[L::HeaderSize];
        EncodeJournalHeader(head, oldLengths, images.size(), body, crc ^ 0xFFFFFFFFu);
        if (status.Ok()) status = file_.WriteAt(0, head, sizeof head);
    }
    extent_ = std::max<std::int64_t>(extent_, static_cast<std::int64_t>(L::HeaderSize + body));
    if (status.Ok() && durable && !nameForced_) {
        // Only a forced unit relies on the journal surviving a power loss, and it needs the
        // name as much as the bytes: the folder is synced at the first forced write of the
        // journal through this handle. Both are needed before any byte of the files is
        // overwritten, in no order between them, so the folder is synced while the journal is
        // forced. An unforced unit forces nothing and is safe against a killed process alone,
        // for which the system keeps the name as it keeps the unit's writes.
        const auto [flushed, named] = platform::FlushWithFolder(file_, platform::ExtractFilePath(name_));
        status = flushed.Failed() ? flushed : named;
        if (status.Ok()) nameForced_ = true;
    } else if (status.Ok() && durable) {
        status = file_.Flush();
    }
    if (status.Failed()) {
        // A journal that did not get whole never applies; an emptied one is not even read.
        file_.WriteAt(0, kEmptyHeader, sizeof kEmptyHeader);
        Fail(kErrWrite);
    }
    WrittenBytes() += L::HeaderSize + body;
}

void TRollbackJournal::Clear(bool durable, std::int64_t keptSize) {
    Open();
    // The header zeroed is the whole emptying: the body stays for the next unit to overwrite.
    platform::TFileStatus status = file_.WriteAt(0, kEmptyHeader, sizeof kEmptyHeader);
    if (status.Ok() && extent_ > std::max(keptSize, kKeptJournalSize)) {
        status = file_.Truncate(static_cast<std::int64_t>(L::HeaderSize));
        if (status.Ok()) extent_ = 0;
    }
    if (status.Ok() && durable) status = file_.Flush();
    if (status.Failed()) Fail(kErrWrite);
    WrittenBytes() += sizeof kEmptyHeader;
}

// ---- units and recovery ----

void CompleteJournalUnit(TRollbackJournal* journal, const std::array<TFileHandler*, kJournalFiles>& files,
                         bool durable) {
    std::array<std::int32_t, kJournalFiles> oldLengths{-1, -1, -1};
    std::vector<TBeforeImageView> images;
    std::array<std::vector<std::pair<std::int32_t, std::span<const std::uint8_t>>>, kJournalFiles> kept;
    bool anyWrite = false;
    // A durable unit forces three things, in this order, and nothing else: the journal before
    // any byte is overwritten (a power loss in the middle of the writes must find every
    // before-image); the files before the journal is emptied (emptied first, a power loss could
    // leave half the writes with nothing to roll them back), each file this process wrote since
    // it last forced it, so earlier unforced changes go to the disk with the unit, while a file
    // without such writes has nothing to force; and the emptied journal (else a power loss
    // after the commit returned could bring the journal back and roll the unit back).
    for (std::size_t n = 0; n < kJournalFiles; ++n) {
        TFileHandler* file = files[n];
        if (file == nullptr || !file->KeepingWritesBack()) continue;
        oldLengths[n] = file->LengthBeforeUndo();
        if (!file->HasKeptWrites()) continue;
        anyWrite = true;
        kept[n] = file->KeptBackImages();
    }
    // The images stay the files' (for RestoreUndo); the journal is written from them. The list is
    // made at its length: thousands of images (a mark changed in every record) doubling it cost
    // its copies and new memory.
    std::size_t imageCount = 0;
    for (const auto& fileImages : kept) imageCount += fileImages.size();
    images.reserve(imageCount);
    for (std::size_t n = 0; n < kJournalFiles; ++n)
        for (const auto& [offset, bytes] : kept[n]) images.push_back({static_cast<std::uint8_t>(n), offset, bytes});
    if (!anyWrite) return;
    // A unit that rewrites much of a table's records and keys (a search marking most of a
    // journal) would otherwise cut the journal back at its end and grow it again at the next
    // such unit: the cut costs the file system a forced commit of its own, a device flush more
    // for every such unit. The journal keeps up to the data and index files' length, so it
    // never holds more of the disk than the table's records and keys do.
    std::int64_t keptSize = 0;
    for (std::size_t n = 0; n < 2; ++n) keptSize += std::max(0, oldLengths[n]);
    // The files are forced together: each waits for the disk once, not once after the other.
    auto forceWritten = [&] {
        std::array<TFileHandler*, kJournalFiles> unforced{};
        for (std::size_t n = 0; n < kJournalFiles; ++n)
            if (files[n] != nullptr && files[n]->IsOpen() && files[n]->HasUnforcedWrites()) unforced[n] = files[n];
        TFileHandler::FlushTogether(unforced);
    };
    if (journal != nullptr) journal->Write(oldLengths, images, durable);
    try {
        for (TFileHandler* file : files) {
            if (file == nullptr || !file->KeepingWritesBack()) continue;
            file->WriteKeptBack();
            // Each file's long writes start towards the disk as soon as they are made, before
            // the files are forced below, so that the forcing finds less left to write.
            if (durable) file->StartLargeWriteBack();
        }
        if (durable) forceWritten();
        // A journal that cannot be emptied would roll the finished unit back later: the unit
        // fails, and is put back now, like one whose writes failed.
        if (journal != nullptr) journal->Clear(durable, keptSize);
        // A unit left unforced (a change outside a transaction) starts its long writes towards
        // the disk now, so that a later commit, which forces the whole file, does not wait for
        // megabytes of earlier memos.
        if (!durable)
            for (TFileHandler* file : files)
                if (file != nullptr) file->StartLargeWriteBack();
    } catch (...) {
        // Put back from memory what reached the files; the journal goes only when that worked,
        // otherwise it is the next opener's to roll back.
        bool restored = true;
        for (TFileHandler* file : files)
            if (file != nullptr && !file->RestoreUndo()) restored = false;
        if (restored && journal != nullptr) {
            try {
                if (durable) forceWritten();
                journal->Clear(durable);
            } catch (...) {
            }
        }
        throw;
    }
}

bool RollBackJournal(TRollbackJournal& journal, const std::array<TFileHandler*, kJournalFiles>& files) {
    // The first pass checks the whole journal and gathers only what the images put back at the
    // change counters (the first four bytes of each file); the second writes the images as it
    // reads them. Neither holds more than a page of the journal.
    TJournalHeader header;
    TJournalState state = journal.ReadHeader(header);
    std::array<std::array<std::uint8_t, 4>, kJournalFiles> restoredStart{};
    std::array<std::array<bool, 4>, kJournalFiles> restoresStart{};
    if (state == TJournalState::Valid) {
        TJournalBodyReader check(header);
        check.OnBytes = [&](std::uint8_t file, std::int64_t at, const std::uint8_t* bytes, std::size_t count) {
            for (std::size_t i = 0; i < count && at + static_cast<std::int64_t>(i) < 4; ++i) {
                restoredStart[file][static_cast<std::size_t>(at) + i] = bytes[i];
                restoresStart[file][static_cast<std::size_t>(at) + i] = true;
            }
        };
        state = journal.ReadBody(header, check);
    }
    if (state == TJournalState::Empty) return false;
    if (state == TJournalState::Torn) {
        journal.Clear(true);
        return false;
    }
    if (state == TJournalState::Insane) RaiseEngineError(kErrFileHeader, journal.FileName());
    for (std::size_t n = 0; n < kJournalFiles; ++n)
        if (header.OldLengths[n] >= 0 && (files[n] == nullptr || !files[n]->IsOpen()))
            RaiseEngineError(kErrFileHeader, journal.FileName());
    // The change counters go first, above both what the torn files hold and what the images
    // restore: a reader that looks at a file while it is being put back sees a counter it has
    // not read before, finds the journal and waits for the header lock; afterwards every process
    // reads the headers and its caches again.
    std::array<std::uint8_t[4], kJournalFiles> counters{};
    std::array<bool, kJournalFiles> hasCounter{};
    for (std::size_t n = 0; n < kJournalFiles; ++n) {
        if (header.OldLengths[n] < 4 || files[n]->GetFileSize() < 4) continue;
        std::uint8_t torn[4] = {};
        files[n]->Seek(0, 0);
        if (files[n]->Read(torn, 4) != 4) continue;
        std::uint8_t restored[4];
        for (std::size_t at = 0; at < 4; ++at) restored[at] = restoresStart[n][at] ? restoredStart[n][at] : torn[at];
        WriteU32(counters[n], std::max(ReadU32(torn), ReadU32(restored)) + 1);
        hasCounter[n] = true;
        files[n]->Seek(0, 0);
        files[n]->Write(counters[n], 4);
    }
    TJournalBodyReader apply(header);
    std::uint8_t start[4];
    apply.OnBytes = [&](std::uint8_t n, std::int64_t at, const std::uint8_t* bytes, std::size_t count) {
        TFileHandler& file = *files[n];
        if (hasCounter[n] && at < 4) {
            // The counter written above stands where the image holds the old one.
            const std::size_t head = std::min<std::size_t>(count, static_cast<std::size_t>(4 - at));
            for (std::size_t i = 0; i < head; ++i) start[i] = counters[n][static_cast<std::size_t>(at) + i];
            if (file.Seek(static_cast<std::int32_t>(at), 0) != at) RaiseEngineError(kErrWrite, file.FileName());
            file.Write(start, static_cast<std::int32_t>(head));
            at += static_cast<std::int64_t>(head);
            bytes += head;
            count -= head;
            if (count == 0) return;
        }
        if (file.Seek(static_cast<std::int32_t>(at), 0) != at) RaiseEngineError(kErrWrite, file.FileName());
        file.Write(bytes, static_cast<std::int32_t>(count));
    };
    // Under the header lock nobody else writes the journal: a second reading that differs from
    // the first was changed on the disk beneath this process, and what was written stays for the
    // next roll-back.
    if (journal.ReadBody(header, apply) != TJournalState::Valid) RaiseEngineError(kErrFileHeader, journal.FileName());
    for (std::size_t n = 0; n < kJournalFiles; ++n) {
        if (header.OldLengths[n] < 0) continue;
        TFileHandler& file = *files[n];
        if (file.GetFileSize() > header.OldLengths[n]) {
            file.Seek(header.OldLengths[n], 0);
            file.Write(nullptr, 0);
        }
        file.Flush();
    }
    journal.Clear(true);
    return true;
}

}  // namespace engine
