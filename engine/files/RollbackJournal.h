#pragma once
// The rollback journal of a table: a file beside the data file (".JNL") that holds, while one
// change or one commit is being written, the bytes it overwrites in the data, index and blob
// files and their lengths before it. A process killed at any instant therefore leaves either
// nothing overwritten or a complete journal from which the next process puts the three files
// back exactly as they were (RollBack). A missing journal, one without bytes and one whose header
// is all zeros (emptied: the file keeps its size between units) mean that no unit is in the middle
// of being written.
//
// Layout (integers little-endian):
//   0  magic "StrataRJ" (8 bytes)
//   8  u32 version (1)
//  12  i32 x 3 length of the data, index and blob file before the unit (-1: not part of it)
//  24  u32 number of before-images
//  28  u32 length of the body that follows the header
//  32  u32 CRC-32 of the body
//  36  u32 CRC-32 of bytes 0..35
//  40  body: per before-image u8 file (0 data, 1 index, 2 blob), 3 bytes 0, u32 offset,
//      u32 length, then the bytes the unit overwrites there.
// Bytes after the body are left from an earlier, longer unit and mean nothing.
// A journal whose header or body is incomplete or fails its checksum was torn while it was
// being written, before anything was overwritten: it is discarded. A complete journal that
// names a file or range no unit can have written is refused (0x2405) and left for the repair.
// A unit's before-images are disjoint runs within the old lengths of its files, so a whole header
// declaring a longer body than those lengths and the image headers allow is refused from the
// header alone. The file is read page by page and never further than its header declares: a
// journal of any size costs one page of memory.
//
// The order of a unit (TJournalUnit): the writes are kept back by the file handlers; the
// before-images are read and written to the journal (forced to the disk for a commit); the
// writes are made; (for a commit the three files are forced to the disk;) the journal is
// emptied (its header zeroed). Nothing is forced to the disk outside a commit: a killed process's writes stay in
// the system's cache, in the order they were made.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/files/WinFile.h"

namespace engine {

class TFileHandler;

inline constexpr std::size_t kJournalFiles = 3;  // data, index, blob
inline constexpr std::uint32_t kJournalVersion = 1;

namespace JournalLayout {
inline constexpr std::size_t Magic = 0;
inline constexpr std::size_t MagicSize = 8;
inline constexpr std::size_t Version = 8;
inline constexpr std::size_t OldLengths = 12;
inline constexpr std::size_t ImageCount = 24;
inline constexpr std::size_t BodyLength = 28;
inline constexpr std::size_t BodyChecksum = 32;
inline constexpr std::size_t HeaderChecksum = 36;
inline constexpr std::size_t HeaderSize = 40;
inline constexpr std::size_t ImageHeaderSize = 12;  // file, 3 spare bytes, offset, length
}  // namespace JournalLayout

// A journal is emptied by zeroing its header and keeps its size, so that the next unit overwrites
// bytes the file already has instead of growing it again; one that a large unit (a commit of
// many memo blocks) made longer than this is cut back to its header when emptied.
inline constexpr std::int64_t kKeptJournalSize = 256 * 1024;

// The journal's extension beside the table's ".DAT".
inline constexpr const char* kJournalExtension = ".JNL";

struct TBeforeImage {
    std::uint8_t File = 0;  // 0 data, 1 index, 2 blob
    std::int32_t Offset = 0;
    std::vector<std::uint8_t> Bytes;
    bool operator==(const TBeforeImage&) const = default;
};

// A before-image whose bytes another holds (a file's kept bytes): what a unit's journal is
// written from, without copying every image once more.
struct TBeforeImageView {
    std::uint8_t File = 0;
    std::int32_t Offset = 0;
    std::span<const std::uint8_t> Bytes;
};

struct TJournalContents {
    std::array<std::int32_t, kJournalFiles> OldLengths{-1, -1, -1};
    std::vector<TBeforeImage> Images;
    bool operator==(const TJournalContents&) const = default;
};

enum class TJournalState {
    Empty,  // no bytes, or a zeroed header: no unit in the middle of being written
    Torn,   // incomplete or failing its checksum: nothing was overwritten yet
    Valid,  // complete: roll back from it
    Insane, // complete, but naming a file or range no unit writes: refused
};

// What a whole journal header says.
struct TJournalHeader {
    std::array<std::int32_t, kJournalFiles> OldLengths{-1, -1, -1};
    std::uint32_t ImageCount = 0;
    std::uint32_t BodyLength = 0;
    std::uint32_t BodyChecksum = 0;
};

// CRC-32 (the polynomial of zip and PNG) of size bytes (data may be null when size is 0).
std::uint32_t JournalChecksum(const std::uint8_t* data, std::size_t size) noexcept;
std::vector<std::uint8_t> EncodeJournal(const TJournalContents& contents);
std::vector<std::uint8_t> EncodeJournal(const std::array<std::int32_t, kJournalFiles>& oldLengths,
                                        std::span<const TBeforeImageView> images);
// Decodes size bytes (data may be null when size is 0); contents is filled only for Valid.
TJournalState DecodeJournal(const std::uint8_t* data, std::size_t size, TJournalContents& contents);

// Decodes the start of a journal file of fileSize bytes; head holds its first
// min(fileSize, HeaderSize) bytes (headSize of them). Empty, Torn or Insane are final and what
// DecodeJournal answers for the whole file; Valid means that the header is whole and sane and
// header is filled: the body (TJournalBodyReader) decides.
TJournalState DecodeJournalHeader(const std::uint8_t* head, std::size_t headSize, std::int64_t fileSize,
                                  TJournalHeader& header) noexcept;

// Walks the body of a journal whose header decoded Valid, fed in order in pieces of any size:
// sums its checksum, checks each before-image as it comes and hands it to the handlers (set
// those wanted before the first Feed). Holds no more than an image header of the body.
class TJournalBodyReader {
public:
    explicit TJournalBodyReader(const TJournalHeader& header) : header_(header) {}

    // The start of a before-image, once its header is checked: file, offset and length.
    std::function<void(std::uint8_t file, std::int32_t offset, std::uint32_t length)> OnImage;
    // The next count bytes of the current image, which belong at position at of file.
    std::function<void(std::uint8_t file, std::int64_t at, const std::uint8_t* bytes, std::size_t count)> OnBytes;

    // The next count bytes of the body; bytes beyond the body's declared length are ignored.
    void Feed(const std::uint8_t* data, std::size_t count);
    // The verdict once the whole body was fed: Torn when the checksum fails (or less than the
    // body came), Insane when an image names what no unit writes, otherwise Valid.
    TJournalState Finish() const noexcept;

private:
    void StartImage();

    TJournalHeader header_;
    std::uint32_t crc_ = 0xFFFFFFFFu;     // the running checksum, not yet inverted
    std::uint64_t fed_ = 0;               // body bytes fed so far
    std::uint32_t imagesStarted_ = 0;
    bool insane_ = false;                 // the body names what no unit writes; the rest is only summed
    std::uint8_t imageHead_[8 + 4] = {};  // the image header being gathered
    std::size_t headFill_ = 0;
    std::uint8_t file_ = 0;               // the current image: its file, where its next byte goes,
    std::int64_t at_ = 0;                 // and how many bytes of it are still to come
    std::uint32_t left_ = 0;
};

// The journal file of one open table. Opened (or created) the first time a unit or the recovery
// needs it, under the header lock or with the table open exclusively, and kept open shared.
class TRollbackJournal {
public:
    TRollbackJournal() = default;
    TRollbackJournal(const TRollbackJournal&) = delete;
    TRollbackJournal& operator=(const TRollbackJournal&) = delete;

    // The journal's name for a data file's name (its extension replaced).
    static std::string NameFor(const std::string& dataFileName);
    // Sets the name; closes an open journal first.
    void SetFileName(const std::string& name);
    const std::string& FileName() const noexcept { return name_; }

    // Opens the journal, creating it when missing and create is set. 0x2402 (0x2B05 for a
    // sharing conflict that lasts, 0x2B02 for a missing one not to be made) when it cannot.
    // A journal's name is made durable (its folder synced) by the first forced Write through
    // this handle, not here: a table whose changes are never forced never syncs it. (An emptied
    // journal lost with its name in a power loss holds nothing to roll back.)
    void Open(bool create = true);
    bool IsOpen() const noexcept { return file_.IsOpen(); }
    // Closes; when the journal is empty (its header zeroed) and nobody else holds it, it is
    // deleted.
    void Close() noexcept;
    // Whether the journal has content (a header that is not zeroed): an open one is asked
    // through its handle, a closed one by its name (not made when missing).
    bool HasContent();
    // Reads the journal's header (opening the journal); the state as DecodeJournalHeader gives
    // it for the file. 0x2401 when it cannot be read.
    TJournalState ReadHeader(TJournalHeader& header);
    // Feeds the body that header (read by ReadHeader) declares to reader page by page and
    // answers reader's verdict (Torn when the file ends before the body does). 0x2401 when it
    // cannot be read.
    TJournalState ReadBody(const TJournalHeader& header, TJournalBodyReader& reader);
    // Reads and decodes the whole journal, holding every before-image in contents.
    TJournalState Read(TJournalContents& contents);

    // Writes contents at the start of the journal, forced to the disk when durable. 0x2402 (or
    // the disk-full error) when it cannot; then the journal is emptied again if possible.
    void Write(const TJournalContents& contents, bool durable);
    void Write(const std::array<std::int32_t, kJournalFiles>& oldLengths, std::span<const TBeforeImageView> images,
               bool durable);
    // Empties the journal by zeroing its header, forced to the disk when durable; a journal that
    // a unit made longer than keptSize (kKeptJournalSize when smaller) is cut back to its header
    // as well. 0x2402 when it cannot.
    void Clear(bool durable, std::int64_t keptSize = kKeptJournalSize);
    // Bytes written to journals by this process (the benchmark's measure).
    static std::uint64_t BytesWritten() noexcept;

private:
    [[noreturn]] void Fail(std::uint16_t code) const;
    // Whether file's header is zeroed, or the file too short to hold any of it. 0x2401 when it
    // cannot be read.
    bool HeaderIsEmpty(platform::TWinFile& file);

    std::string name_;
    platform::TWinFile file_;
    std::int64_t extent_ = 0;  // the longest unit this handle wrote since the journal was last cut
    bool nameForced_ = false;  // the journal's folder synced since this handle opened it
};

// One atomic unit over the three files of a table (entries may be null: a file not part of it).
// REQUIRES each file's writes kept back (TFileHandler::BeginUndo) since the unit began.
// Complete writes the before-images to the journal, makes the kept writes, forces the files to
// the disk when durable, and empties the journal. A failure before the writes were made leaves
// the files untouched; one while they were made, or while the journal was emptied, puts them
// back from memory (and, when that too fails, leaves the journal for the next opener). Raises the failure. Without a journal (a table
// nobody else can see yet) the writes are made with their before-images kept in memory only.
void CompleteJournalUnit(TRollbackJournal* journal, const std::array<TFileHandler*, kJournalFiles>& files,
                         bool durable);

// Puts the three files back from a valid journal and empties it: the journal checked whole
// first, then each before-image written back as it is read, each file cut to its old length, each file's change counter (the first four bytes)
// set one above what the torn file held so that every process reads its header and caches
// again, the files forced to the disk, then the journal emptied. A torn journal is emptied
// only. Answers whether anything was rolled back. An insane journal raises 0x2405 with the
// journal's name and is left in place; a file that cannot be written raises its error.
// REQUIRES: no other process can be writing the table (the header lock is held, or the data
// file is open exclusively); files[n] open for writing wherever the journal names file n.
bool RollBackJournal(TRollbackJournal& journal, const std::array<TFileHandler*, kJournalFiles>& files);

}  // namespace engine
