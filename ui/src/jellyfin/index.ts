// The Jellyfin feature: the view that holds the embedded web client, the
// commands its settings tab reaches, and the hand-off of its play requests to
// our player.
export { JellyfinPage, type JellyfinPageProps } from './JellyfinPage';
export {
  clearJellyfinLogFile,
  openJellyfinDevtools,
  openJellyfinLogDir,
  openJellyfinLogFile,
  setJellyfinDebugLogging,
} from './bridge';
export { jellyfinTrackChoice } from './playerTracks';
export { saveServer as saveJellyfinServer, storedConnection as storedJellyfinConnection } from './connection';
export { useJellyfinPlayback, type JellyfinPlayback, type JellyfinPlayer } from './useJellyfinPlayback';
export { JellyfinQueueDialog } from './JellyfinQueueDialog';
export type { JellyfinPlayItem, JellyfinTarget } from './items';
