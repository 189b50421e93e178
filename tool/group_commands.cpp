// group add NAME [--data-dir DIR]
// group rename ID NAME [--data-dir DIR]
// group use ID [--data-dir DIR]
//
// The review groups: made as the group sheet makes them, renamed with a
// change stamp the sync reads, and chosen as the group new words join (the
// review screen's choice, kept on this device only).
#include <iostream>

#include "data_folder.h"
#include "models/app_settings.h"
#include "models/group.h"
#include "services/storage/storage_service.h"
#include "tool_command.h"
#include "tool_options.h"
#include "utils/date_utils.h"

namespace sonavi::tool {

namespace {

// Adds, renames and selects review groups from the command line. Each handler checks its arguments
// before it opens anything, then does its work in a lambda that withDataFolder runs between
// opening and closing the data folder. Renaming and selecting look the group up first and stop
// with exit code 1 when it is gone. The registrations at the end put the handlers in the list that
// main searches.
const char* const kAddUsage = "NAME [--data-dir DIR]";
const char* const kRenameUsage = "ID NAME [--data-dir DIR]";
const char* const kUseUsage = "ID [--data-dir DIR]";

std::string quoted(const QString& text) { return "「" + text.toStdString() + "」"; }

// A deleted group can still be found in storage with its flag set, so both cases count as missing.
// On null the message is already written, and callers just return 1.
std::shared_ptr<Group> liveGroup(const QString& id, std::ostream& err) {
  auto group = StorageService::instance().getGroup(id);
  if (group && !group->isDeleted) return group;
  err << "分组不存在: " << id.toStdString() << '\n';
  return nullptr;
}

int add(const QStringList& args, std::ostream& out, std::ostream& err) {
  const ToolOptions o = parseOptions(args, {QStringLiteral("--data-dir")});
  if (!o.problem.isEmpty() || o.positional.size() != 1) return usageError(o.problem, "group add", kAddUsage, err);
  // Trimmed for the check only: a name of spaces is refused, but createGroup gets the text as
  // typed.
  if (o.positional[0].trimmed().isEmpty()) return usageError(QStringLiteral("NAME is empty"), "group add", kAddUsage, err);
  return withDataFolder(o, err, [&] {
    const auto group = StorageService::instance().createGroup(o.positional[0]);
    out << group->id.toStdString() << '\n';
    return 0;
  });
}

int rename(const QStringList& args, std::ostream& out, std::ostream& err) {
  const ToolOptions o = parseOptions(args, {QStringLiteral("--data-dir")});
  if (!o.problem.isEmpty() || o.positional.size() != 2) return usageError(o.problem, "group rename", kRenameUsage, err);
  const QString name = o.positional[1].trimmed();
  if (name.isEmpty()) return usageError(QStringLiteral("NAME is empty"), "group rename", kRenameUsage, err);
  return withDataFolder(o, err, [&] {
    const auto group = liveGroup(o.positional[0], err);
    if (!group) return 1;
    // Copied before the assignment below, because the closing message shows the old name too.
    const QString before = group->name;
    group->name = name;
    // The new stamp is worked out from the old one and has to be set before save(), or the rename
    // would be stored under the old stamp.
    group->updatedAt = AppDateUtils::changeTime(group->updatedAt);
    group->save();
    out << "已将分组 " << quoted(before) << " 改名为 " << quoted(name) << " (" << group->id.toStdString() << ")\n";
    return 0;
  });
}

int use(const QStringList& args, std::ostream& out, std::ostream& err) {
  const ToolOptions o = parseOptions(args, {QStringLiteral("--data-dir")});
  if (!o.problem.isEmpty() || o.positional.size() != 1) return usageError(o.problem, "group use", kUseUsage, err);
  return withDataFolder(o, err, [&] {
    const auto group = liveGroup(o.positional[0], err);
    if (!group) return 1;
    auto& storage = StorageService::instance();
    auto settings = storage.getSettings();
    // Only the settings change; the group itself is not touched. The loaded settings are saved
    // back whole, so the other values stay.
    settings->currentGroupId = group->id;
    storage.saveSettings(settings);
    out << "新单词将加入分组 " << quoted(group->name) << " (" << group->id.toStdString() << ")\n";
    return 0;
  });
}

// These constructors run before main. The list is a static inside commands(), so it exists
// whichever file registers first.
CommandRegistration addCommand({"group", "add", kAddUsage, add});
CommandRegistration renameCommand({"group", "rename", kRenameUsage, rename});
CommandRegistration useCommand({"group", "use", kUseUsage, use});

}  // namespace

}  // namespace sonavi::tool
