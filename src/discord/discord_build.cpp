// The build settings of the presence feature, from CMake (ZELMO_DISCORD_APP_ID,
// ZELMO_DISCORD_IMAGE_HOST): only this file sees them, so changing one
// recompiles nothing else.
#include "discord/discord_state.hpp"

#ifndef ZELMO_DISCORD_APP_ID
#define ZELMO_DISCORD_APP_ID ""
#endif
#ifndef ZELMO_DISCORD_IMAGE_HOST
#define ZELMO_DISCORD_IMAGE_HOST "image.tmdb.org"
#endif

namespace zelmo::discord {

DiscordBuildSettings discord_build_settings() {
  return {ZELMO_DISCORD_APP_ID, {ZELMO_DISCORD_IMAGE_HOST, "api.ratingposterdb.com"}};
}

}  // namespace zelmo::discord
