/*
 * Holds the message texts of the data layer in one place, as constant C strings grouped by
 * subject: data sets, fields, indexes, sessions and filter expressions, followed by the words for
 * true and false. Many contain %s slots, so the number and order of slots in a text form a
 * contract with the code that fills them in. A const pointer at namespace scope is private to its
 * source file unless declared extern beforehand, so a new text also needs its extern declaration
 * in the header.
 */
#include "platform/db/base/DBConsts.h"

namespace platform {

const char* const SDataSetClosed = "Cannot perform this operation on a closed data set (%s)";
const char* const SDataSetOpen = "Cannot perform this operation on an open data set (%s)";
const char* const SDataSetEmpty = "Cannot perform this operation on an empty data set (%s)";
const char* const SDataSetReadOnly = "Cannot modify a read-only data set (%s)";
const char* const SNotEditing = "Data set not in edit or insert mode";
const char* const SNotBrowsing = "Data set %s is not in browse mode";
const char* const SRecordNotFound = "Record not found";
const char* const SBookmarkNotFound = "Bookmark not found";
const char* const SCircularDataLink = "Circular data links are not allowed";
const char* const SDataSourceFixed = "Operation not allowed in a data-aware control";

const char* const SFieldNotFound = "Field '%s' not found";
const char* const SFieldReadOnly = "Field '%s' cannot be modified";
const char* const SFieldRequired = "Field '%s' must have a value";
const char* const SFieldTypeMismatch = "Type mismatch for field '%s'";
const char* const SFieldIndexError = "Field index out of range";
const char* const SFieldNameMissing = "Field name missing";
const char* const SDuplicateFieldName = "Duplicate field name '%s'";
// Two slots: the field name first, then the type it was to be read or written as.
const char* const SFieldAccessError = "Field '%s' cannot be read or written as %s";
const char* const SInvalidFieldSize = "Invalid field size";
const char* const SInvalidFieldKind = "Invalid field kind for field '%s'";
// The value comes first and the field name second, the reverse of the message above. The four
// messages that follow keep this order, and swapped arguments would still format without any
// error.
const char* const SFieldRangeError = "%s is not a valid value for field '%s'";
const char* const SInvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
const char* const SInvalidFloatValue = "'%s' is not a valid floating-point value for field '%s'";
const char* const SInvalidBoolValue = "'%s' is not a valid Boolean value for field '%s'";
const char* const SInvalidDateValue = "'%s' is not a valid date or time for field '%s'";
const char* const SNotBlobField = "Field '%s' is not a blob field";
const char* const SLookupInfoError = "Lookup information for field '%s' is incomplete";

const char* const SNotIndexField = "Field '%s' is not indexed and cannot be modified";
const char* const SNoFieldIndexes = "No index currently active";
const char* const SIndexFieldMissing = "Cannot access index field '%s'";
const char* const SIndexNotFound = "Index '%s' not found";
const char* const SNoIndexForFields = "No index for fields '%s'";
const char* const SDuplicateIndexName = "Duplicate index name '%s'";

// Takes the name of the existing session; the next two texts have no slot.
const char* const SAutoSessionExists = "Cannot add a session to a form or data module while session '%s' has automatic naming";
const char* const SAutoSessionExclusive = "Cannot switch on automatic session naming while another session is on the same form or data module";
const char* const SAutoSessionActive = "Cannot change the session name while automatic session naming is on";

const char* const SExprTermination = "Filter expression incorrectly terminated";
const char* const SExprNameError = "Unterminated field name";
const char* const SExprStringError = "Unterminated string constant";
const char* const SExprInvalidChar = "Invalid filter expression character: '%s'";
const char* const SExprNoRParen = "')' expected but %s found";
const char* const SExprExpected = "Expression expected but %s found";
const char* const SExprBadField = "Field '%s' cannot be used in a filter expression";
const char* const SExprBadNullTest = "NULL only allowed with '=' and '<>'";
const char* const SExprRangeError = "Constant out of range";
const char* const SExprNotBoolean = "Field '%s' is not of type Boolean";
const char* const SExprIncorrect = "Incorrectly formed filter expression";
// A word rather than a message: it fits the slot of the "expected but %s found" texts when the
// expression ends too early.
const char* const SExprNothing = "nothing";

// Variant writes these words for Booleans and compares text with them when reading, ignoring case.
// Changing one changes both directions, so text stored earlier with the old word would no longer
// be recognised. The two must differ by more than letter case, because true is tested first.
const char* const STextTrue = "True";
const char* const STextFalse = "False";

}  // namespace platform
