// What the command line asks before anything starts.
#include <gtest/gtest.h>

#include "startup/command_line.h"

namespace sonavi {
namespace {

// Feeds argument lists to readCommandLine and checks the request it returns. A request with an
// exit code means the program prints the text and ends; one without a code, and with empty text,
// means the start goes on. Help and version are found after other options too, but not where the
// word is the value of the option before it.
TEST(CommandLine, HelpAndVersionAnswerAndEndEverythingElseStarts) {
  enum class Answer { starts, help, version };
  struct Case {
    QStringList arguments;
    Answer answer;
  };
  const Case cases[] = {
      {{"sonavi"}, Answer::starts},
      {{"sonavi", "--help"}, Answer::help},
      {{"sonavi", "-h"}, Answer::help},
      {{"sonavi", "--data-dir", "/srv/sonavi", "--help"}, Answer::help},
      {{"sonavi", "-platform", "offscreen", "--help"}, Answer::help},
      {{"sonavi", "--version"}, Answer::version},
      {{"sonavi", "-v"}, Answer::version},
      {{"sonavi", "--data-dir", "/srv/sonavi"}, Answer::starts},
      {{"sonavi", "--data-dir=/srv/sonavi", "--service-url", "https://service.example"}, Answer::starts},
      // The value of an option is not an option.
      {{"sonavi", "--data-dir", "--help"}, Answer::starts},
      // Toolkit options and unknown ones are left to others.
      {{"sonavi", "-platform", "offscreen"}, Answer::starts},
      {{"sonavi", "--no-such-option"}, Answer::starts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const CommandLineRequest request = readCommandLine(c.arguments);
    switch (c.answer) {
      case Answer::starts:
        EXPECT_FALSE(request.exitCode.has_value());
        EXPECT_TRUE(request.text.isEmpty());
        break;
      case Answer::help:
        // An optional without a value never equals 0, so this checks both that there is an exit
        // code and that it is success.
        ASSERT_EQ(request.exitCode, 0);
        EXPECT_TRUE(request.text.contains(QStringLiteral("用法：sonavi [选项]")));
        for (const char* option : {"--data-dir <目录>", "--service-url <地址>", "-h, --help", "-v, --version"}) {
          EXPECT_TRUE(request.text.contains(QString::fromUtf8(option))) << option;
        }
        break;
      case Answer::version:
        ASSERT_EQ(request.exitCode, 0);
        // The version macro is a string literal, joined to its neighbours at compile time.
        EXPECT_EQ(request.text, QStringLiteral("Sonavi " SONAVI_VERSION "\n"));
        break;
    }
  }
}

}  // namespace
}  // namespace sonavi
