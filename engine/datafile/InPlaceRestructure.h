#pragma once
// TInPlaceRestructure: a restructure that edits a table's definitions where they lie, for a new
// definition that changes nothing a record or a key is made of.
//
// Fits says when that is so: the same encryption, blob block size and locale; the same fields
// in the same order whose stored definitions agree in everything but name and description
// (defaults, limits and expressions compared ignoring case); and the same indexes with the same
// key fields, sizes, orders and uniqueness. Then Run writes, in this order, the index
// definitions into the index header, the field definitions (numbers, names, descriptions, the
// required flags, limits and defaults as given), and the data header (password, table
// description, user versions), and forces the data and index files to the disk before it
// returns: the restructure counts as done only once its definitions are there.
//
// Guarantees: a write or force that fails puts back, each on its own, the index header, the
// definitions block and the header image exactly as they were, forces them, and raises the
// failure; the header image, the stored and working definitions in memory are those of before.
// After success the working definitions are the new stored ones. The key layouts are forgotten
// either way (TKeyBuilder::ForgetLayouts).
//
// The data file's handler (the writes, the forces, the name in errors), its header image, its
// field definitions, its key builder and its index file (null: none) are the table's; writing
// the header (counter and time stamp) is the data file's step, handed in. Every failure raises
// EStrataEngineError naming the file that failed.

#include <cstdint>
#include <functional>
#include <utility>

namespace engine {

class TDataHeader;
class TFileHandler;
class TIndexFileLink;
class TKeyBuilder;
class TTableFields;
struct TTableDefinition;

class TInPlaceRestructure {
public:
    // All outlive this object.
    TInPlaceRestructure(TFileHandler& file, TDataHeader& header, TTableFields& fields, TKeyBuilder& keys,
                        TIndexFileLink* index, std::function<void()> writeHeader) noexcept
        : file_(file), header_(header), fields_(fields), keys_(keys), index_(index),
          writeHeader_(std::move(writeHeader)) {}
    TInPlaceRestructure(const TInPlaceRestructure&) = delete;
    TInPlaceRestructure& operator=(const TInPlaceRestructure&) = delete;

    // Whether definition (validated, key fields as positions) can be given to the open table in
    // place; blobBlockSize is the table's (512 where the header holds 0).
    bool Fits(const TTableDefinition& definition, std::uint32_t blobBlockSize) const;
    // Gives the open table definition in place. REQUIRES Fits(definition).
    void Run(const TTableDefinition& definition);

private:
    TFileHandler& file_;
    TDataHeader& header_;
    TTableFields& fields_;
    TKeyBuilder& keys_;
    TIndexFileLink* index_;
    std::function<void()> writeHeader_;
};

}  // namespace engine
