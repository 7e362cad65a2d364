// COM for one test's thread, from its start to its end.
#pragma once

#include <objbase.h>

#include <gtest/gtest.h>

struct ComScope {
  ComScope() { EXPECT_TRUE(SUCCEEDED(::CoInitialize(NULL))); }
  ~ComScope() { ::CoUninitialize(); }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
};
