#include "providers/folder_provider.h"

namespace sonavi {

FolderProvider::FolderProvider(QObject* parent) : QObject(parent) {}

}  // namespace sonavi
