// The cloud client tests need a Qt event loop for the network replies and
// timers; every debug line is kept so tests can check what was logged.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "api_fixture.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  sonavi::test::LogLines::install();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
