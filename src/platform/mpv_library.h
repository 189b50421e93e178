#pragma once

#include <mpv/client.h>

namespace sonavi {

// The functions of libmpv the player uses, found when the first player
// starts. libmpv and the decoders it links are most of the libraries the
// process would otherwise load before its first frame.
struct MpvApi {
  decltype(&::mpv_client_api_version) client_api_version;
  decltype(&::mpv_create) create;
  decltype(&::mpv_initialize) initialize;
  decltype(&::mpv_terminate_destroy) terminate_destroy;
  decltype(&::mpv_set_option_string) set_option_string;
  decltype(&::mpv_command) command;
  decltype(&::mpv_command_node) command_node;
  decltype(&::mpv_free_node_contents) free_node_contents;
  decltype(&::mpv_get_property) get_property;
  decltype(&::mpv_set_property) set_property;
  decltype(&::mpv_set_property_string) set_property_string;
  decltype(&::mpv_observe_property) observe_property;
  decltype(&::mpv_set_wakeup_callback) set_wakeup_callback;
  decltype(&::mpv_wait_event) wait_event;
  decltype(&::mpv_error_string) error_string;
};

// Loads libmpv once and checks that it speaks the client API this build was
// made for; throws AudioPlayerError, in words for the user, when it does not
// load or does not match. Thread-safe.
const MpvApi& mpvApi();

}  // namespace sonavi
