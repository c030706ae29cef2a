#pragma once
// The header images of one table (HeaderRepair.h) read from and written to its open files.
//
// Reading is bounds-checked: the data header is checked (CheckDataHeader) before its
// definitions are read, and an index or blob file shorter than its header gives a short image
// (which CheckRepairable refuses). An encrypted table's definitions, index header and blob header
// are descrambled when read and scrambled again when written; its password is not looked at
// here, so the caller checks it before writing.

#include "engine/files/FileHandler.h"
#include "supervisor/repair/HeaderRepair.h"
#include "supervisor/repair/LayoutChoice.h"

namespace supervisor::repair {

// Reads the headers of the table whose open files are given (blob may be null for a table
// without a blob file). Raises the file layer's errors and those of CheckDataHeader; changes
// nothing.
TTableHeaders ReadTableHeaders(engine::TFileHandler& data, engine::TFileHandler& index,
                               engine::TFileHandler* blob);

// Reads file's bytes as it stores them, bounded by its length at the time of the call.
TByteReader ReaderOf(engine::TFileHandler& file);

// Writes the mended headers back and cuts each file to the size headers gives it: the data
// header and definitions, the index header (the index file keeps only its header), the blob
// header. The index and blob headers' change counters go up by one (the data header's is set
// by RepairDataHeader). REQUIRES: the files are open for writing and were read by ReadTableHeaders.
void WriteTableHeaders(const TTableHeaders& headers, engine::TFileHandler& data,
                       engine::TFileHandler& index, engine::TFileHandler* blob);

}  // namespace supervisor::repair
