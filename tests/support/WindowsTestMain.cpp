// The tests' main on Windows: no test may open a window that nobody answers.
#include <gtest/gtest.h>

#include "HeadlessUi.h"

int main(int argc, char** argv) {
  vardek::test::InstallHeadlessUi();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
