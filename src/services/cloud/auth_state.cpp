/*
 * Provides the one AuthState object, created on first use.
 */
#include "services/cloud/auth_state.h"

namespace sonavi {

AuthState& AuthState::instance() {
  static AuthState state;
  return state;
}

}  // namespace sonavi
