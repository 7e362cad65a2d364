// COM for one test's thread, from its start to its end.
#pragma once

#include <gtest/gtest.h>

#include "comsupport/comscope.h"

struct ComScope : CComScope {
  ComScope() { EXPECT_TRUE(SUCCEEDED(Result())); }
};
