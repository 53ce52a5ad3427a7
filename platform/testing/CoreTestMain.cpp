#include <gtest/gtest.h>

#include <QCoreApplication>

// The entry point of test programs that stand for a consumer without Qt
// Widgets or Qt GUI: only QCoreApplication's event loop runs.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int qtArgc = 1;
  QCoreApplication app(qtArgc, argv);
  return RUN_ALL_TESTS();
}
