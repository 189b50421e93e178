// The voice tests run in a Qt event loop, with this program's own PulseAudio
// server (its kind set by the build: SONAVI_TEST_PULSE_DEVICES). The server
// starts when a test first asks for it and ends when the tests do.
#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef SONAVI_TEST_GUI
#include <QGuiApplication>
#endif

#include "voice_test_support.h"

namespace sonavi::test {

namespace {
std::unique_ptr<PulseServer>& serverSlot() {
  static std::unique_ptr<PulseServer> server;
  return server;
}

class PulseServerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { serverSlot().reset(); }
};
}  // namespace

PulseServer& pulseServer() {
  auto& server = serverSlot();
  if (!server) {
    server = std::make_unique<PulseServer>(PulseServer::Devices::SONAVI_TEST_PULSE_DEVICES);
    server->useInThisProcess();
  }
  return *server;
}

}  // namespace sonavi::test

int main(int argc, char** argv) {
#ifdef SONAVI_TEST_GUI
  // The screens' state objects, without a window.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new sonavi::test::PulseServerEnvironment);
  return RUN_ALL_TESTS();
}
