/*
 * Passes the export's request for symbol explanations to the symbol module, held by reference,
 * which must outlive it.
 */
#include "mainapp/export/SymbolModuleExplainer.h"

#include "journal/dictionary/SymbolModule.h"

namespace mainapp::exporting {

void TSymbolModuleExplainer::AppendSymbolExplanations(int languageID, platform::TStream& text) {
    module_.AppendSymbolExplanations(languageID, text);
}

}  // namespace mainapp::exporting
