// Discord rich presence: what the user's profile shows, composed in the page
// and handed to the desktop, and whether this build can show it.
export {
  composePresence,
  configurePresence,
  DEFAULT_PRESENCE_CONFIG,
  PRESENCE_VIEW_KEYS,
  setBrowsingPresence,
  setNowPlayingPresence,
  syncPresence,
  type NowPlayingPresence,
  type PresenceConfig,
} from './presence';
export { useDiscordPresence, useNowPlayingPresence, type NowPlayingInput } from './usePresence';
export { usePresenceAvailable } from './usePresenceAvailable';
