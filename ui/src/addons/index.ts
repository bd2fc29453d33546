// The add-on and Nuvio screens' state, for the shell's navigation and the
// settings overlay's unsaved-layout question.
export { useAddonsUI } from './uiStore';
// The badge engine and its sets, for the settings screens of addon streams.
export {
  activeBadgeRules,
  argbToRgba,
  BadgeSetError,
  isLightColor,
  withDefaultBadgeSource,
  type BadgeFilter,
  type BadgeSource,
} from './badges';
export { importBadgeSource } from './badgeImport';
export { DEFAULT_BADGE_SOURCE, defaultBadgeImage } from './defaultBadgeSet';
// The subtitle activity trace, for the player's subtitle dialogs.
export { addonSubtitleTrace, clearSubLogs, logSub, subscribeSubLogs, type SubtitleTraceEntry } from './subtitleTrace';
// The addon protocol client: the player's addon subtitles, the VOD home rows and their hover cards.
export { fetchAddonCatalog, fetchAddonMeta, fetchAddonSubtitles, summariseLanguages, type AddonSubtitle, type InstalledAddon } from './addonClient';
