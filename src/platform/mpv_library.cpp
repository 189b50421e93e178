#include "platform/mpv_library.h"

#include <QLibrary>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <optional>

#include "platform/audio_player.h"

namespace sonavi {

namespace {

// The names libmpv's release 2 goes by on each system.
QStringList libraryNames() {
#if defined(Q_OS_WIN)
  return {QStringLiteral("libmpv-2"), QStringLiteral("mpv-2")};
#else
  return {QStringLiteral("mpv")};
#endif
}

template <typename F>
void resolve(QLibrary& library, const char* name, F& into, QStringList& missing) {
  into = reinterpret_cast<F>(library.resolve(name));
  if (!into) missing << QString::fromLatin1(name);
}

MpvApi load() {
  QLibrary library;
  QString why;
  for (const QString& name : libraryNames()) {
    library.setFileNameAndVersion(name, 2);
    if (library.load()) break;
    why = library.errorString();
  }
  if (!library.isLoaded()) {
    throw AudioPlayerError(QStringLiteral("无法加载音频引擎 libmpv：%1").arg(why).toStdString());
  }
  MpvApi api{};
  QStringList missing;
  resolve(library, "mpv_client_api_version", api.client_api_version, missing);
  resolve(library, "mpv_create", api.create, missing);
  resolve(library, "mpv_initialize", api.initialize, missing);
  resolve(library, "mpv_terminate_destroy", api.terminate_destroy, missing);
  resolve(library, "mpv_set_option_string", api.set_option_string, missing);
  resolve(library, "mpv_command", api.command, missing);
  resolve(library, "mpv_command_node", api.command_node, missing);
  resolve(library, "mpv_free_node_contents", api.free_node_contents, missing);
  resolve(library, "mpv_get_property", api.get_property, missing);
  resolve(library, "mpv_set_property", api.set_property, missing);
  resolve(library, "mpv_set_property_string", api.set_property_string, missing);
  resolve(library, "mpv_observe_property", api.observe_property, missing);
  resolve(library, "mpv_set_wakeup_callback", api.set_wakeup_callback, missing);
  resolve(library, "mpv_wait_event", api.wait_event, missing);
  resolve(library, "mpv_error_string", api.error_string, missing);
  if (!missing.isEmpty()) {
    throw AudioPlayerError(
        QStringLiteral("音频引擎 libmpv 缺少函数：%1").arg(missing.join(QStringLiteral(", "))).toStdString());
  }
  const unsigned long runtime = api.client_api_version();
  if ((runtime >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
    throw AudioPlayerError(QStringLiteral("libmpv 客户端接口版本不符: %1.%2")
                               .arg(runtime >> 16)
                               .arg(runtime & 0xffff)
                               .toStdString());
  }
  // The library stays loaded for the life of the process: players keep
  // calling into it, and mpv's own threads run its code.
  return api;
}

}  // namespace

const MpvApi& mpvApi() {
  // Every call of a player passes here: once loaded, no lock is taken.
  static std::atomic<const MpvApi*> loaded{nullptr};
  if (const MpvApi* api = loaded.load(std::memory_order_acquire)) return *api;
  static std::mutex mutex;
  static std::optional<MpvApi> api;
  std::lock_guard lock(mutex);
  // A failed load is tried again by the next player.
  if (!api) {
    api = load();
    loaded.store(&*api, std::memory_order_release);
  }
  return *api;
}

}  // namespace sonavi
