/*
 * Builds the field table for stored playback positions; a record lacking any field but updatedAt
 * cannot be read, and a missing updatedAt takes the current time.
 */
#include "models/playback_state.h"

namespace sonavi {

const FieldList<PlaybackState>& PlaybackState::fields() {
  static const FieldList<PlaybackState> list = {
      field<&PlaybackState::folderId>(0, "folderId"),
      field<&PlaybackState::audioFileId>(1, "audioFileId"),
      field<&PlaybackState::fileName>(2, "fileName"),
      field<&PlaybackState::position>(3, "position"),
      field<&PlaybackState::duration>(4, "duration"),
      fieldOrNow<&PlaybackState::updatedAt>(5, "updatedAt"),
  };
  return list;
}

}  // namespace sonavi
