#include "startup/command_line.h"

#include <QCommandLineParser>

namespace sonavi {

namespace {

struct OptionRow {
  QStringList names;
  const char* valueName;  // nullptr: a flag
  const char* description;
};

// The options the program knows, in the order the help lists them.
const std::vector<OptionRow>& optionRows() {
  static const std::vector<OptionRow> rows = {
      {{QStringLiteral("data-dir")}, "目录", "数据目录（绝对路径）；也可用环境变量 SONAVI_DATA_DIR 设置"},
      {{QStringLiteral("service-url")}, "地址", "服务地址；也可用环境变量 SONAVI_SERVICE_URL 设置"},
      {{QStringLiteral("h"), QStringLiteral("help")}, nullptr, "显示本帮助并退出"},
      {{QStringLiteral("v"), QStringLiteral("version")}, nullptr, "显示版本号并退出"},
  };
  return rows;
}

QString helpText() {
  QString text = QStringLiteral("Sonavi " SONAVI_VERSION "：英语听力逐句精听训练\n\n用法：sonavi [选项]\n\n选项：\n");
  for (const OptionRow& row : optionRows()) {
    QStringList spelled;
    for (const QString& name : row.names) spelled << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString left = spelled.join(QStringLiteral(", "));
    if (row.valueName) left += QStringLiteral(" <") + QString::fromUtf8(row.valueName) + QLatin1Char('>');
    text += QStringLiteral("  ") + left.leftJustified(26) + QString::fromUtf8(row.description) + QLatin1Char('\n');
  }
  return text;
}

}  // namespace

CommandLineRequest readCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // "-platform offscreen" and other toolkit options are single-dash words.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const OptionRow& row : optionRows()) {
    QCommandLineOption option(row.names, QString::fromUtf8(row.description));
    if (row.valueName) option.setValueName(QString::fromUtf8(row.valueName));
    parser.addOption(option);
  }
  // Options it does not know are not its to refuse: the toolkit reads its
  // own once it starts.
  parser.parse(arguments);
  if (parser.isSet(QStringLiteral("help"))) return {0, helpText()};
  if (parser.isSet(QStringLiteral("version"))) return {0, QStringLiteral("Sonavi " SONAVI_VERSION "\n")};
  return {};
}

}  // namespace sonavi
