// Checks a whole table from a process of its own (stress runs, cross-process tests):
//   table_check <path without extension> [password]
// prints one line per problem found and "sound" when there is none; the exit code is 0 for a
// sound table, 1 otherwise.

#include <iostream>
#include <string>

#include "tests/engine/support/BlobTestSupport.cpp"
#include "tests/engine/support/IndexTestSupport.cpp"
#include "tests/engine/support/TableChecker.cpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: table_check <table> [password]\n";
        return 2;
    }
    const auto problems = enginetest::CheckTable(argv[1], argc > 2 ? argv[2] : std::string());
    for (const std::string& p : problems) std::cout << p << "\n";
    if (problems.empty()) std::cout << "sound\n";
    return problems.empty() ? 0 : 1;
}
