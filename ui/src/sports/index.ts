// What the sports feature offers the rest of the interface.
export * from './data';
export { useSportsUI, type SportsUIState } from './uiSlice';
export * from './preferences/leagueDetection';
export * from './preferences/sportsPrefsStore';
export * from './preferences/favoritesStore';
export * from './links/teamNames';
export * from './links/scoring';
export * from './links/autoLinkConfig';
export * from './links/channelMatching';
export * from './links/linksStore';
export { startSportsPreferences } from './preferences/startSports';
export { TeamStreamsMenu, type TeamStreamsMenuProps } from './channels/TeamStreamsMenu';
export { buildGameSearchTerms, primaryGameSearchTerm } from './channels/gameSearchTerms';
export { getCachedGameStreams, searchGameStreams, setCachedGameStreams, type GameStreamChannel } from './channels/gameStreamSearch';
export { getGameStreams, prefetchGameStreams } from './channels/gameStreamQueue';
export { useSportsSearchConfigStore, type StreamSearchConfig } from './channels/searchConfigStore';
export { TeamChannelsModal, type TeamChannelsModalProps } from './channels/TeamChannelsModal';
export { StreamSearchSettingsModal, type StreamSearchSettingsModalProps } from './channels/StreamSearchSettingsModal';
