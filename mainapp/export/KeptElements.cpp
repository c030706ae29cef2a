/*
 * Looks element names up in one fixed table; the list found is what the element's attributes are
 * then tested against, once nullptr is ruled out.
 */
#include "mainapp/export/KeptElements.h"

#include <unordered_map>

namespace mainapp::exporting {

namespace {

struct TKeptElement {
    std::string_view Name;
    TKeptAttributes Attributes;
};

// An element with {} is still found: its list holds three empty names, so the tag stays without
// attributes.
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
    // Built once, at the first call; keys and pointers refer to the static table, so answers stay
    // valid.
    static const std::unordered_map<std::string_view, const TKeptAttributes*> byName = [] {
        std::unordered_map<std::string_view, const TKeptAttributes*> map;
        for (const TKeptElement& kept : kKeptElements) map[kept.Name] = &kept.Attributes;
        return map;
    }();
    const auto found = byName.find(Name);
    return found == byName.end() ? nullptr : found->second;
}

bool IsKeptAttribute(const TKeptAttributes& Kept, std::string_view Attribute) {
    // Unused places are skipped, or an empty Attribute would match the two spare ones of "a".
    for (std::string_view name : Kept)
        if (!name.empty() && name == Attribute) return true;
    return false;
}

}  // namespace mainapp::exporting
