// Every test process gets its own X server before its first test.
#include "xvfb.h"

#include <gtest/gtest.h>

namespace {

class EntornoXvfb : public ::testing::Environment {
 public:
  void SetUp() override { iniciarXvfb(); }
  void TearDown() override { pararXvfb(); }
};

const auto registrado = ::testing::AddGlobalTestEnvironment(new EntornoXvfb);

}  // namespace
