#pragma once
// The journal's own exception: a message and nothing more.

#include "platform/core/Exceptions.h"

namespace journal {

class EDravonaError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

}  // namespace journal
