#pragma once
// Byte streams as the class library has them: an abstract stream with a 64-bit position, a
// stream in memory (owned, or a read-only view of memory someone else owns), a stream on a file
// and a stream over a string.
//
// Read and Write move as many bytes as they can and say how many; ReadBuffer and WriteBuffer
// insist on all of them and raise EReadError "Stream read error" / EWriteError "Stream write
// error" on a short transfer. Seek takes no bounds: a memory stream may be positioned before its
// start or beyond its end.
//
// A small family: the stream base class and its kinds, which callers take through the base and
// which share its read and write contract above.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Origins of Seek.
constexpr int soFromBeginning = 0;
constexpr int soFromCurrent = 1;
constexpr int soFromEnd = 2;

class TStream {
public:
    TStream() = default;
    virtual ~TStream();
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Reads up to count bytes from the position and advances it; returns the bytes read (0 at
    // the end, for a negative count, or when the stream cannot read).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes up to count bytes at the position and advances it; returns the bytes written, fewer
    // than count when the medium refuses the rest (a full disk, a read-only view).
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Moves the position relative to soFromBeginning, soFromCurrent or soFromEnd and returns it.
    virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;

    std::int64_t Position() { return Seek(0, soFromCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, soFromBeginning); }
    // The stream's length in bytes; the default seeks to the end and back.
    virtual std::int64_t Size();
    // Changes the length where the stream supports it; the default does nothing.
    virtual void SetSize(std::int64_t size);

    // Read or write exactly count bytes, else raise EReadError / EWriteError.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);

    // Copies count bytes from source's position to this stream's position; a count of 0 copies
    // all of source from its start. Returns the bytes copied; raises EReadError / EWriteError
    // when either side falls short.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A stream over one block of memory. Constructed with a pointer and a size it is a read-only view
// of memory the caller owns and keeps alive: reads and seeks work, writes transfer nothing (so
// WriteBuffer raises EWriteError) and SetSize raises EStreamError. Descendants point it at other
// memory with SetPointer, and detach it again with SetPointer(nullptr, 0).
class TCustomMemoryStream : public TStream {
public:
    TCustomMemoryStream(const void* memory, std::int64_t size);

    // Reads nothing when the position is negative or at or beyond the end.
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;
    std::int64_t Size() override { return size_; }
    void SetSize(std::int64_t size) override;

    // The first byte; valid until the stream changes size or is destroyed.
    const void* Memory() const { return memory_; }
    void SaveToStream(TStream& stream);
    // Writes the whole contents to a new file (Windows-1252 name).
    void SaveToFile(const std::string& fileName);

protected:
    TCustomMemoryStream() = default;
    void SetPointer(void* memory, std::int64_t size);

    unsigned char* memory_ = nullptr;  // the block; not owned here
    std::int64_t size_ = 0;            // bytes in the block
    std::int64_t position_ = 0;        // may be negative or beyond size_
};

// A growable stream in memory that owns its bytes. Growth, by writing beyond the end or by
// SetSize, fills the new bytes with zeros; a write at a negative position writes nothing.
class TMemoryStream : public TCustomMemoryStream {
public:
    TMemoryStream() = default;

    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // Raises EStreamError "Out of memory while expanding memory stream" when the memory cannot
    // be had. The position stays, but not beyond the new end.
    void SetSize(std::int64_t size) override;

    void* Memory() { return memory_; }
    const void* Memory() const { return memory_; }
    // Empties the stream and releases its memory; the position returns to 0.
    void Clear();
    // Replaces the contents by all of stream (read from its start); the position stays.
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const std::string& fileName);

private:
    std::vector<unsigned char> bytes_;
};

// A memory stream whose contents are a string, for building and reading texts.
class TStringStream : public TMemoryStream {
public:
    explicit TStringStream(std::string_view text = {});

    // The whole contents.
    std::string DataString() const;
    // Up to count bytes from the position.
    std::string ReadString(std::int64_t count);
    void WriteString(std::string_view text);
};

// Open modes of TFileStream: one access mode, optionally or-ed with a share flag. fmCreate
// creates the file or empties an existing one, and opens it for reading and writing.
constexpr std::uint16_t fmCreate = 0xFF00;
constexpr std::uint16_t fmOpenRead = 0x0000;
constexpr std::uint16_t fmOpenWrite = 0x0001;
constexpr std::uint16_t fmOpenReadWrite = 0x0002;
constexpr std::uint16_t fmShareCompat = 0x0000;
constexpr std::uint16_t fmShareExclusive = 0x0010;
constexpr std::uint16_t fmShareDenyWrite = 0x0020;
constexpr std::uint16_t fmShareDenyRead = 0x0030;
constexpr std::uint16_t fmShareDenyNone = 0x0040;

// A stream on a file. The name is Windows-1252 text and reaches the system as UTF-8. The file is
// opened close-on-exec, so programs the suite starts never inherit it. Share flags are accepted
// for the callers' sake; sharing between handles is the business of the file layer.
//
// Errors name the file and the system's reason: EFCreateError "Cannot create file "name". reason"
// and EFOpenError "Cannot open file "name". reason". Reads and writes go on over partial transfers
// and interrupted calls; a write that the system cuts short (a full disk) returns the bytes
// written, so WriteBuffer raises EWriteError.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, std::uint16_t mode);
    ~TFileStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // Returns -1 when the system refuses the position (a negative one).
    std::int64_t Seek(std::int64_t offset, int origin) override;
    std::int64_t Size() override;
    // Cuts or extends the file (extension reads as zeros); raises EWriteError naming the file
    // when the system refuses.
    void SetSize(std::int64_t size) override;

    const std::string& FileName() const { return fileName_; }
    // The system's file descriptor, owned by the stream.
    int Handle() const { return handle_; }

private:
    std::string fileName_;  // Windows-1252, as given
    int handle_ = -1;
};

}  // namespace platform
