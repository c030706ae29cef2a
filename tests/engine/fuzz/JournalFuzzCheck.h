#pragma once
// The check that the journal fuzz target and its corpus replay run over one input: the input is
// the rollback journal (".JNL") beside the intact sample table. Opening the table must then do
// exactly one of three things, never anything in between:
// - a journal that is empty, incomplete or fails its checksum is discarded: the three files stay
//   byte-identical and the journal is emptied (gone, or its header zeroed);
// - a complete journal is rolled back whole: every before-image written, every file cut to its
//   old length, every change counter set above what the files held, the journal emptied (the
//   table itself may then refuse to open, as images of foreign bytes can make any header);
// - a complete journal that names what no unit writes is refused with 0x2405 and left as it
//   was, the three files byte-identical.
// The input is checked as it is and once more with its checksums made right, so the fuzzer
// reaches the decoding of whole journals too. Returns an empty text when all held, else what
// went wrong.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileSession.h"
#include "engine/base/LittleEndian.h"
#include "engine/files/RollbackJournal.h"
#include "tests/engine/fuzz/TableFuzzCheck.h"

namespace enginetest::fuzz {

// The input with its body length, body checksum and header checksum made right (inputs shorter
// than a header stay as they are).
inline std::vector<std::uint8_t> SealJournal(const std::uint8_t* bytes, std::size_t size) {
    namespace L = engine::JournalLayout;
    std::vector<std::uint8_t> sealed(bytes, bytes + size);
    if (size < L::HeaderSize) return sealed;
    const std::size_t body = size - L::HeaderSize;
    engine::WriteU32(sealed.data() + L::BodyLength, static_cast<std::uint32_t>(body));
    engine::WriteU32(sealed.data() + L::BodyChecksum,
                     engine::JournalChecksum(sealed.data() + L::HeaderSize, body));
    engine::WriteU32(sealed.data() + L::HeaderChecksum, engine::JournalChecksum(sealed.data(), L::HeaderChecksum));
    return sealed;
}

// The three files as a roll-back from contents must leave them, worked out on the bytes alone.
inline std::vector<std::vector<std::uint8_t>> RolledBack(const std::vector<std::vector<std::uint8_t>>& files,
                                                         const engine::TJournalContents& contents) {
    std::vector<std::vector<std::uint8_t>> result = files;
    for (const engine::TBeforeImage& image : contents.Images) {
        std::vector<std::uint8_t>& file = result[image.File];
        const std::size_t end = static_cast<std::size_t>(image.Offset) + image.Bytes.size();
        if (file.size() < end) file.resize(end, 0);
        std::copy(image.Bytes.begin(), image.Bytes.end(), file.begin() + image.Offset);
    }
    for (std::size_t n = 0; n < engine::kJournalFiles; ++n) {
        const std::int32_t old = contents.OldLengths[n];
        if (old < 0) continue;
        if (result[n].size() > static_cast<std::size_t>(old)) result[n].resize(static_cast<std::size_t>(old));
        if (old >= 4 && files[n].size() >= 4 && result[n].size() >= 4) {
            const std::uint32_t next = std::max(engine::ReadU32(files[n].data()), engine::ReadU32(result[n].data())) + 1;
            engine::WriteU32(result[n].data(), next);
        }
    }
    return result;
}

inline std::string CheckJournalOnce(const std::vector<std::uint8_t>& journal) {
    const TSampleFiles& sample = SampleFiles();
    const std::string name = sample.Folder + "/Journalled";
    const char* extensions[engine::kJournalFiles] = {".DAT", ".IDX", ".BLB"};
    const std::vector<std::vector<std::uint8_t>> intact = {sample.Data, sample.Index, sample.Blob};
    for (std::size_t n = 0; n < engine::kJournalFiles; ++n)
        WriteFileBytes(name + extensions[n], intact[n].data(), intact[n].size());
    WriteFileBytes(name + engine::kJournalExtension, journal.data(), journal.size());

    engine::TJournalContents contents;
    const engine::TJournalState state = engine::DecodeJournal(journal.data(), journal.size(), contents);
    std::uint16_t code = 0;
    std::string unexpected;
    engine::StartEngineSession();
    {
        TTableFiles t = MakeTableFiles(name, false);
        t.Data->SetLockRetryCount(1);
        t.Data->SetLockWaitTime(1);
        try {
            t.Data->Open();
            t.Data->Close();
        } catch (const engine::EStrataEngineError& e) {
            code = e.Code();
        } catch (const std::exception& e) {
            unexpected = e.what();
        }
    }
    engine::EndEngineSession();
    if (!unexpected.empty()) return "opening raised " + unexpected;

    std::vector<std::vector<std::uint8_t>> files;
    for (const char* extension : extensions) files.push_back(ReadFileBytes(name + extension));
    const std::string journalName = name + engine::kJournalExtension;
    const std::vector<std::uint8_t> left =
        std::filesystem::exists(journalName) ? ReadFileBytes(journalName) : std::vector<std::uint8_t>{};
    engine::TJournalContents leftContents;
    const bool leftEmpty =
        engine::DecodeJournal(left.data(), left.size(), leftContents) == engine::TJournalState::Empty;
    switch (state) {
        case engine::TJournalState::Empty:
        case engine::TJournalState::Torn:
            if (files != intact) return "a journal that is not whole changed the table";
            if (!leftEmpty) return "a journal that is not whole was kept";
            if (code != 0) return "the intact table did not open beside a discarded journal: " + std::to_string(code);
            return {};
        case engine::TJournalState::Insane:
            if (code != engine::kErrFileHeader) return "an impossible journal gave " + std::to_string(code);
            if (files != intact) return "an impossible journal changed the table";
            if (left != journal) return "an impossible journal was not left as it was";
            return {};
        case engine::TJournalState::Valid:
            if (files != RolledBack(intact, contents)) return "a whole journal was not rolled back whole";
            if (!leftEmpty) return "a rolled back journal was kept";
            return {};
    }
    return {};
}

inline std::string CheckJournal(const std::uint8_t* bytes, std::size_t size) {
    std::string problem = CheckJournalOnce(std::vector<std::uint8_t>(bytes, bytes + size));
    if (!problem.empty()) return problem;
    problem = CheckJournalOnce(SealJournal(bytes, size));
    return problem.empty() ? problem : "sealed: " + problem;
}

}  // namespace enginetest::fuzz
