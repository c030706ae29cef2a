/*
 * Keeps one services object for the whole program, constructed on first call.
 */
#include "journal/JournalServices.h"

namespace journal {

TJournalServices& Services() {
    static TJournalServices services;
    return services;
}

}  // namespace journal
