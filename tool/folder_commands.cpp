// folder add NAME [--data-dir DIR]
// folder rename ID NAME [--data-dir DIR]
// folder delete ID [--data-dir DIR]
//
// The library's folder operations, through the state holder the library
// tab uses, so each change carries the stamps the sync reads.
#include <iostream>

#include "data_folder.h"
#include "providers/folder_provider.h"
#include "services/storage/storage_service.h"
#include "tool_command.h"
#include "tool_options.h"

namespace sonavi::tool {

namespace {

const char* const kAddUsage = "NAME [--data-dir DIR]";
const char* const kRenameUsage = "ID NAME [--data-dir DIR]";
const char* const kDeleteUsage = "ID [--data-dir DIR]";

std::string quoted(const QString& text) { return "「" + text.toStdString() + "」"; }

// The folder of that id unless it is missing or deleted; otherwise says so on `err`.
std::shared_ptr<Folder> liveFolder(const QString& id, std::ostream& err) {
  auto folder = StorageService::instance().getFolder(id);
  if (folder && !folder->isDeleted) return folder;
  err << "目录不存在: " << id.toStdString() << '\n';
  return nullptr;
}

// The library's name dialog accepts any text but an empty one, as it is.
int add(const QStringList& args, std::ostream& out, std::ostream& err) {
  const ToolOptions o = parseOptions(args, {QStringLiteral("--data-dir")});
  if (!o.problem.isEmpty() || o.positional.size() != 1) return usageError(o.problem, "folder add", kAddUsage, err);
  const QString name = o.positional[0];
  if (name.isEmpty()) return usageError(QStringLiteral("NAME is empty"), "folder add", kAddUsage, err);
  return withDataFolder(o, err, [&] {
    FolderProvider folders;
    const auto folder = folders.createFolder(name);
    out << folder->id.toStdString() << '\n';
    return 0;
  });
}

int rename(const QStringList& args, std::ostream& out, std::ostream& err) {
  const ToolOptions o = parseOptions(args, {QStringLiteral("--data-dir")});
  if (!o.problem.isEmpty() || o.positional.size() != 2) {
    return usageError(o.problem, "folder rename", kRenameUsage, err);
  }
  const QString& id = o.positional[0];
  const QString& name = o.positional[1];
  if (name.isEmpty()) return usageError(QStringLiteral("NAME is empty"), "folder rename", kRenameUsage, err);
  return withDataFolder(o, err, [&] {
    const auto folder = liveFolder(id, err);
    if (!folder) return 1;
    const QString before = folder->name;
    FolderProvider folders;
    folders.renameFolder(id, name);
    out << "已将目录 " << quoted(before) << " 改名为 " << quoted(name) << " (" << id.toStdString() << ")\n";
    return 0;
  });
}

int remove(const QStringList& args, std::ostream& out, std::ostream& err) {
  const ToolOptions o = parseOptions(args, {QStringLiteral("--data-dir")});
  if (!o.problem.isEmpty() || o.positional.size() != 1) {
    return usageError(o.problem, "folder delete", kDeleteUsage, err);
  }
  const QString& id = o.positional[0];
  return withDataFolder(o, err, [&] {
    const auto folder = liveFolder(id, err);
    if (!folder) return 1;
    const auto files = StorageService::instance().getAudioFilesByFolder(id).size();
    FolderProvider folders;
    folders.deleteFolderWithContents(id);
    out << "已删除目录 " << quoted(folder->name) << " (" << id.toStdString() << ") 及其中的 " << files
        << " 个音频文件\n";
    return 0;
  });
}

CommandRegistration addCommand({"folder", "add", kAddUsage, add});
CommandRegistration renameCommand({"folder", "rename", kRenameUsage, rename});
CommandRegistration deleteCommand({"folder", "delete", kDeleteUsage, remove});

}  // namespace

}  // namespace sonavi::tool
