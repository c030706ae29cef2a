// The journal test program's global operator new, counting for testsupport::TAllocationWindow.
#include "tests/support/CountingOperatorNew.h"
