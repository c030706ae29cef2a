#pragma once
// The reminder's tests use the shared temporary folder.

#include "tests/support/TempFolder.h"

using TTestFolder = testsupport::TTempFolder;
