#pragma once
// The symbol dictionary of the running program as the export's explainer of symbols.

#include "mainapp/export/ExportModule.h"

namespace journal {
class TSymbolModule;
}

namespace mainapp::exporting {

class TSymbolModuleExplainer : public ISymbolExplainer {
public:
    explicit TSymbolModuleExplainer(journal::TSymbolModule& module) : module_(module) {}
    void AppendSymbolExplanations(int languageID, platform::TStream& text) override;

private:
    journal::TSymbolModule& module_;
};

}  // namespace mainapp::exporting
