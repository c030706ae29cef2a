#pragma once
// A family, not one class: the message numbers and the exception classes, kept together
// because every exception carries a number of the table.
//
// The word index's error vocabulary: the message table (numbers 30464 to 30505) and the exception
// classes that carry a number as their error code.
//
// Every error of the word index is raised with a message number; the number is the exception's
// ErrorCode() and the table's text is its Message(), so callers can test the code (the search
// retries on "Decompress buffer too small") and the user reads the text. A few errors belong to
// the bit set and the dictionary themselves (index out of range, duplicate node); they have small
// codes of their own below the table.

#include <cstdint>
#include <string>

#include "platform/core/Exceptions.h"

namespace search {

// Message numbers of the word index.
enum TWordIndexMessage : int {
    wiGeneralError = 30464,
    wiAliasNotFound = 30465,
    wiInconsistentBlobSize = 30466,
    wiLargeBlob32Bit = 30467,
    wiNotOrdinalIndex = 30468,
    wiLocalShare = 30469,
    wiInvalidNetWordsTable = 30470,
    wiDictionaryInvalidated = 30471,
    wiInvalidIndex = 30472,
    wiInvalidMinOrdIndex = 30473,
    wiNotUniqueIndex = 30474,
    wiInvalidWordsTable = 30475,
    wiNoIndexMode = 30476,
    wiNotDBaseTable = 30477,
    wiNotParadoxTable = 30478,
    wiTooManyOmitWords = 30479,
    wiNearNeedsTwoWords = 30480,
    wiFieldNotInDictionary = 30481,
    wiLikeNotAvailable = 30482,
    wiInactiveDataSet = 30483,
    wiNotWithSubFields = 30484,
    wiUserAborted = 30485,
    wiRangeCheckError = 30486,
    wiWrongHandle = 30487,
    wiInvalidProperty = 30488,
    wiInvalidHandle = 30489,
    wiInvalidParameter = 30490,
    wiInvalidBlockSize = 30491,
    wiDecompressBufferTooSmall = 30492,
    wiInvalidCacheAddress = 30493,
    wiCodeArrayFull = 30494,
    wiReadingBeyondEof = 30495,
    wiMissingParenthesis = 30496,
    wiMissingQuote = 30497,
    wiMissingString = 30498,
    wiSyntaxError = 30499,
    wiPropertiesNotFound = 30500,
    wiPropertiesNotRead = 30501,
    wiFieldNotFound = 30502,
    wiNoFieldNames = 30503,
    wiMissingIndexFieldName = 30504,
    wiDataSetWithoutIndexFieldName = 30505,
};

constexpr int kFirstWordIndexMessage = wiGeneralError;
constexpr int kLastWordIndexMessage = wiDataSetWithoutIndexFieldName;

// Codes of the bit set's and the dictionary's own errors.
enum TContainerCode : int {
    stscBadIndex = 50,      // a bit number outside 0..Max
    stscBadSize = 51,       // a negative Max, or two sets of different size combined
    stscDupNode = 54,       // a node of that name exists (or a lookup just found one)
    stscBadStream = 55,     // the stream form of a bit set is damaged
};

// The text of a word-index message or container code; "General error" for an unknown number.
const char* WordIndexMessage(int number) noexcept;

// Base of the word index's exceptions: a message with an integer error code.
class EStException : public platform::Exception {
public:
    EStException(std::string message, int errorCode)
        : platform::Exception(std::move(message)), errorCode_(errorCode) {}
    // Raised with a message number: the table's text and the number as code.
    explicit EStException(int number) : EStException(WordIndexMessage(number), number) {}

    int ErrorCode() const noexcept { return errorCode_; }

private:
    int errorCode_;
};

// Errors of the bit sets, bit lists and the word cache.
class EStContainerError : public EStException {
public:
    using EStException::EStException;
};

// Compile errors of the search language.
class EExpression : public EStException {
public:
    using EStException::EStException;
};

// Code that the executor cannot run (an operand of the wrong kind, an unknown code byte, a code
// without its end): only hand-built or damaged code gets here, never the compiler's output.
class EPCodeError : public EStException {
public:
    using EStException::EStException;
};

// Errors of the word-index components (the dictionaries that build, update and search).
class EDictionary : public EStException {
public:
    using EStException::EStException;
};

// Raises the container error for a message number or container code.
[[noreturn]] void RaiseContainerError(int number);

}  // namespace search
