#include "platform/db/BlobField.h"

namespace platform {

TBlobField::TBlobField(TComponent* owner, TFieldType type) : TField(owner, type, 0) {}

}  // namespace platform
