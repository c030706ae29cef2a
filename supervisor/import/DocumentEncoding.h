#pragma once
// What a dream document to import is written in, found by reading it once from start to end in
// pieces (a document of any size is never held whole): its character encoding and whether its
// lines end with CR LF.
//
// A document is UTF-16 when it starts with a UTF-16 byte order mark, or when its first bytes
// hold a NUL at every other place (as Latin text in UTF-16 does); UTF-8 when all of it is valid
// UTF-8 with at least one non-ASCII byte (platform::LooksLikeUtf8); Windows-1252 otherwise.

#include <string>

namespace platform {
class TStream;
}

namespace supervisor {

enum class TDocumentEncoding { Windows1252, Utf8, Utf16 };

struct TDocumentFacts {
    TDocumentEncoding Encoding = TDocumentEncoding::Windows1252;
    bool HasCrLf = false;  // some line ends with CR LF
    // The document's line break, which "^p" stands for: CR LF when it holds one, else LF.
    std::string LineBreak() const { return HasCrLf ? "\r\n" : "\n"; }
};

// Reads Stream from its start to its end. The position is left at the end.
TDocumentFacts ExamineDocument(platform::TStream& Stream);

}  // namespace supervisor
