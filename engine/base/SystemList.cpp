/*
 * Builds the list exceptions outside the TSystemList template, so its instantiations share this
 * code and the header needs no include of the platform's exception types.
 */
#include "engine/base/SystemList.h"

#include "platform/core/Exceptions.h"

namespace engine {

void RaiseListIndexError(std::int32_t index) {
    throw platform::EListError("List index out of bounds (" + std::to_string(index) + ")");
}

void RaiseListCountError(std::int32_t count) {
    throw platform::EListError("List count out of bounds (" + std::to_string(count) + ")");
}

void RaiseListCapacityError(std::int32_t capacity) {
    throw platform::EListError("List capacity out of bounds (" + std::to_string(capacity) + ")");
}

}  // namespace engine
