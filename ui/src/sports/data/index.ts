// The sports data client: what the sports screens use.
export * from './athletes';
export * from './divisions';
export { clearResponseCache, DEFAULT_TTL_MS, espnFetchJson, type EspnFetchOptions } from './espnFetch';
export * from './eventHelpers';
export * from './gameDetails';
export { teamLogoFallbackUrl } from './hosts';
export * from './leagueRequests';
export * from './leagues';
export * from './leagueTeams';
export { eventKindOf, normalizeEvent, type EventKind } from './normalizeEvent';
export * from './scoreboards';
export type { MatchEvent, ScoringPlay } from './scoringPlays';
export * from './standings';
export * from './teamRequests';
export * from './types';
