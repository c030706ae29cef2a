#pragma once
// The data-set framework's message texts, one place for all of them: the texts the framework
// raises itself and the ones the engine and the filter language raise through DatabaseError.
// Templates use "%s" for a name or value (see FormatDatabaseMessage).

namespace platform {

// Data set and state
extern const char* const SDataSetClosed;        // %s: data set name
extern const char* const SDataSetOpen;          // %s: data set name
extern const char* const SDataSetEmpty;         // %s: data set name
extern const char* const SDataSetReadOnly;      // %s: data set name
extern const char* const SNotEditing;
extern const char* const SNotBrowsing;          // %s: data set name
extern const char* const SRecordNotFound;
extern const char* const SBookmarkNotFound;
extern const char* const SCircularDataLink;
extern const char* const SDataSourceFixed;

// Fields
extern const char* const SFieldNotFound;        // %s: field name
extern const char* const SFieldReadOnly;        // %s: field name
extern const char* const SFieldRequired;        // %s: field name
extern const char* const SFieldTypeMismatch;    // %s: field name
extern const char* const SFieldIndexError;
extern const char* const SFieldNameMissing;
extern const char* const SDuplicateFieldName;   // %s: field name
extern const char* const SFieldAccessError;     // %s: field name, %s: type wanted
extern const char* const SInvalidFieldSize;
extern const char* const SInvalidFieldKind;     // %s: field name
extern const char* const SFieldRangeError;      // %s: value, %s: field name
extern const char* const SInvalidIntegerValue;  // %s: text, %s: field name
extern const char* const SInvalidFloatValue;    // %s: text, %s: field name
extern const char* const SInvalidBoolValue;     // %s: text, %s: field name
extern const char* const SInvalidDateValue;     // %s: text, %s: field name
extern const char* const SNotBlobField;         // %s: field name
extern const char* const SLookupInfoError;      // %s: field name

// Indexes and keys
extern const char* const SNotIndexField;        // %s: field name
extern const char* const SNoFieldIndexes;
extern const char* const SIndexFieldMissing;    // %s: field name
extern const char* const SIndexNotFound;        // %s: index name
extern const char* const SNoIndexForFields;     // %s: field list
extern const char* const SDuplicateIndexName;   // %s: index name

// Sessions (used by the engine's session component)
extern const char* const SAutoSessionExists;    // %s: session name
extern const char* const SAutoSessionExclusive;
extern const char* const SAutoSessionActive;

// Filter expressions
extern const char* const SExprTermination;
extern const char* const SExprNameError;
extern const char* const SExprStringError;
extern const char* const SExprInvalidChar;      // %s: the character
extern const char* const SExprNoRParen;         // %s: token text
extern const char* const SExprExpected;         // %s: token text
extern const char* const SExprBadField;         // %s: field name
extern const char* const SExprBadNullTest;
extern const char* const SExprRangeError;
extern const char* const SExprNotBoolean;       // %s: field name
extern const char* const SExprIncorrect;
extern const char* const SExprNothing;

// Words for the Boolean values in filter texts and field texts
extern const char* const STextTrue;
extern const char* const STextFalse;

}  // namespace platform
