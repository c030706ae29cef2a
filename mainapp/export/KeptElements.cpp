#include "mainapp/export/KeptElements.h"

namespace mainapp::exporting {

namespace {

struct TKeptElement {
    std::string_view Name;
    TKeptAttributes Attributes;
};

constexpr TKeptElement kKeptElements[] = {
    {"p", {}},
    {"br", {}},
    {"b", {}},
    {"i", {}},
    {"u", {}},
    {"font", {"face", "size", "color"}},
    {"a", {"href"}},
    {"img", {"src", "width", "height"}},
    {"h1", {"align"}},
    {"h2", {"align"}},
    {"h3", {"align"}},
    {"hr", {"align", "width"}},
    {"ul", {}},
    {"ol", {}},
    {"li", {}},
    {"tt", {}},
    {"pre", {}},
    {"table", {"border", "cellpadding"}},
    {"tr", {}},
    {"td", {}},
    {"th", {}},
};

}  // namespace

const TKeptAttributes* KeptAttributesOf(std::string_view Name) {
    for (const TKeptElement& kept : kKeptElements)
        if (kept.Name == Name) return &kept.Attributes;
    return nullptr;
}

bool IsKeptAttribute(const TKeptAttributes& Kept, std::string_view Attribute) {
    for (std::string_view name : Kept)
        if (!name.empty() && name == Attribute) return true;
    return false;
}

}  // namespace mainapp::exporting
