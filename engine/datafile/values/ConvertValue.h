#pragma once
// Conversion of one stored field value to another field type, as a restructure does it when a
// field keeps its number but changes its type or size.
//
// A value crosses this interface in its stored encoding (DataFileFormat.h) in a buffer of
// kMaxFieldValueSize bytes, converted in place. The result tells whether the conversion exists
// for the pair of types and whether it kept the value whole: a text that does not read as the
// new type (stored as 0), a number outside the new type's range (stored as the table says: the
// low 16 bits, or 0 for a float), and a text or bytes value that is cut all count as a loss, so
// a restructure never drops data without telling its owner. Fractions dropped by a conversion
// to an integer and rounding to a BCD scale are part of the conversion and no loss.
//
// Texts are read and written under the regional settings at the time of the call. The routine
// never throws for a value; it only reads the type, subtype, declared size and scale of the two
// definitions.

#include <cstdint>

#include "engine/files/DataFileFormat.h"

namespace engine {

enum class TConversion : std::uint8_t {
    Exact,  // the value converted whole
    Lossy,  // converted, but something was lost (see above); the buffer holds what is stored
    None,   // no conversion exists for the pair; the buffer holds zero bytes
};

// Converts the non-null value in value (kMaxFieldValueSize bytes, the encoding of from) to the
// encoding of to, zero-filled beyond the new physical size. A blob field on either side has no
// conversion (the restructure copies blob values itself).
TConversion ConvertFieldValue(const TFieldDef& from, const TFieldDef& to, std::uint8_t* value);

}  // namespace engine
