#pragma once
// The base of the word index's two mediators (DravIndexMed.h, DravSearchMed.h): the entry-text
// table of the mediator's own data module and the chapter of the descriptions.

#include <cstdint>

#include "platform/db/base/Component.h"

namespace engine {
class TStrataTable;
}

namespace search {

class TSearchEngineMed : public platform::TComponent {
public:
    explicit TSearchEngineMed(platform::TComponent* owner) : platform::TComponent(owner) {}
    // Test hook: the entry-text table of the mediator's own data module; null until Open has run.
    engine::TStrataTable* EngineTextTable() const noexcept { return textTable_; }

protected:
    std::int32_t descriptionChapterId_ = 0;
    engine::TStrataTable* textTable_ = nullptr;
};

}  // namespace search
