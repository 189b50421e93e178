// Where the service lives and how names from outside become file names.
#include <gtest/gtest.h>

#include <QFile>

#include "platform/device_info.h"
#include "services/cloud/cloud_paths.h"
#include "services/cloud/service_url.h"

namespace sonavi {
namespace {

TEST(ServiceUrlSetting, ArgumentThenEnvironmentThenBuiltIn) {
  // The environment belongs to the whole process. It is cleared here to reach the built-in
  // address, and again at the end so that later tests do not see the value set below.
  qunsetenv("SONAVI_SERVICE_URL");
  EXPECT_EQ(ServiceUrl::fromArguments({"sonavi"}), QStringLiteral(SONAVI_SERVICE_URL));
  qputenv("SONAVI_SERVICE_URL", "https://env.example");
  EXPECT_EQ(ServiceUrl::fromArguments({"sonavi"}), "https://env.example");
  EXPECT_EQ(ServiceUrl::fromArguments({"sonavi", "--service-url", "https://arg.example"}), "https://arg.example");
  EXPECT_EQ(ServiceUrl::fromArguments({"sonavi", "--data-dir", "/d", "--service-url=https://eq.example"}),
            "https://eq.example");
  EXPECT_EQ(ServiceUrl::fromArguments({"sonavi", "--service-url"}), "https://env.example");  // no value given
  qunsetenv("SONAVI_SERVICE_URL");
}

TEST(CloudPaths, NamesBecomeOnePathComponent) {
  // Separators, colons and control characters each become one underscore. Dots are replaced when
  // they are the whole name, so ".." gives "__", while "../x.mp3" keeps its dots because
  // ".._x.mp3" no longer points to a parent folder. An empty name becomes "_", so the result can
  // still name a file.
  const std::pair<const char*, const char*> cases[] = {
      {"lesson1.mp3", "lesson1.mp3"},
      {"../x.mp3", ".._x.mp3"},
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      {"a\\b/c", "a_b_c"},
      {"C:evil", "C_evil"},
      {"第一课 Unit 1.mp3", "第一课 Unit 1.mp3"},
      {"tab\there", "tab_here"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(CloudPaths::singleComponent(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
  }
}

#ifndef Q_OS_WIN
TEST(PlatformDeviceInfo, FingerprintIsTheMachineIdUnchanged) {
  QFile file(QStringLiteral("/etc/machine-id"));
  // Without a readable file the fingerprint is expected to be empty. Trimming removes the line end
  // after the id.
  const QString expected = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
  EXPECT_EQ(createPlatformDeviceInfo()->machineFingerprint(), expected);
  EXPECT_EQ(createPlatformDeviceInfo()->systemLabel(), "Linux");
}
#endif

}  // namespace
}  // namespace sonavi
