// The messages of a phone-remote connection, shared by the interface's
// broadcaster and the companion page. A phone sends objects with an `action`,
// the interface sends objects with a `type`; control members are camelCase,
// the members of data records snake_case. Nothing here trusts a phone: the
// broadcaster reads every member through the checks in `phoneMessages.ts`.
import type { PhoneRemoteConfig } from '../common/settings/defaults';

export type { PhoneRemoteConfig };

/** The programme a NowPlaying shows. */
export interface CurrentProgramme {
  title: string;
  description: string;
  start: string;
  end: string;
  progress_percent: number;
  /** "2h 5m remaining", "40m remaining"; empty without a positive length. */
  time_remaining: string;
}

export interface NowPlaying {
  stream_id: string;
  name: string;
  logo: string;
  channel_num?: number;
  current_program: CurrentProgramme | null;
}

export interface GuideProgramme {
  title: string;
  start: string;
  end: string;
  progress_percent: number;
  /** As in NowPlaying, ending in "m left". */
  time_remaining: string;
}

export interface GuideChannel {
  stream_id: string;
  name: string;
  logo: string;
  channel_num?: number;
  current_program: GuideProgramme | null;
  next_program: { title: string; start: string } | null;
}

export interface CategoryRef {
  id: string;
  name: string;
  count: number;
}

export interface SourceGroup {
  source_id: string;
  source_name: string;
  type: 'real' | 'playlist';
  count: number;
  folders: { folder_id: string; name: string; count: number; categories: CategoryRef[] }[];
  categories: CategoryRef[];
}

export interface CategoryTree {
  virtuals: { id: string; name: string; icon: string }[];
  custom_groups: { id: string; name: string }[];
  source_groups: SourceGroup[];
}

export interface MultiviewSlotState {
  index: number;
  slot_id: number;
  channel_name: string | null;
  is_active: boolean;
}

export interface MultiviewState {
  layout: string;
  engine: string;
  slots: MultiviewSlotState[];
}

export interface FailoverSettings {
  failoverAlwaysPlayPrimary: boolean;
  failoverKeepView: boolean;
  viewChannel: { stream_id: string; name: string } | null;
}

export interface SportsTeamState {
  name: string;
  full_name: string;
  logo: string;
  score: number;
  links: { stream_id: string; channel_name: string; priority: number }[];
}

export interface SportsEventState {
  id: string;
  league: { id: string; name: string };
  status: string;
  status_text: string;
  period: string;
  time_elapsed: string;
  away_team: SportsTeamState;
  home_team: SportsTeamState;
  available_streams: { stream_id: string; channel_name: string; logo: string }[];
}

/** What the interface sends; every message goes to every paired phone. */
export type InterfaceMessage =
  | {
      type: 'initialState';
      activeView: string;
      searchQuery: string;
      volume: number;
      muted: boolean;
      nowPlaying: NowPlaying | null;
      categoryTree: CategoryTree;
      phoneRemoteConfig: PhoneRemoteConfig;
      failoverSettings: FailoverSettings;
      multiview?: MultiviewState;
    }
  | { type: 'nowPlaying'; nowPlaying: NowPlaying | null }
  | { type: 'volume'; volume: number; muted: boolean }
  | { type: 'categoryTree'; categoryTree: CategoryTree }
  | { type: 'view'; view: string }
  | { type: 'searchQuery'; query: string }
  | { type: 'multiview'; multiview: MultiviewState }
  | { type: 'remoteConfig'; config: PhoneRemoteConfig }
  | ({ type: 'failoverSettings' } & FailoverSettings)
  | { type: 'guideData'; categoryId: string; search: string; channels: GuideChannel[] }
  | { type: 'sportsData'; events: SportsEventState[] }
  | { type: 'requestText'; fieldId: string; value: string; label: string };

/** The phone layouts of the Multiview tab and the interface layouts they stand for. */
export const PHONE_LAYOUTS = { single: 'main', split: 'sbs', quad: '2x2', triple: 'bigbottom' } as const;
export type PhoneLayout = keyof typeof PHONE_LAYOUTS;

export const ENGINE_MODES = ['hls', 'mpv_canvas'] as const;

/** The fixed entries at the head of the category tree. */
export const FAVORITES_ID = '__favorites__';
export const RECENT_ID = '__recent__';
export const VIRTUAL_CATEGORIES: CategoryTree['virtuals'] = [
  { id: FAVORITES_ID, name: 'Favorites', icon: '⭐' },
  { id: RECENT_ID, name: 'Recently Viewed', icon: '🕐' },
];

/** The views a phone may ask the interface to show. */
export const PHONE_VIEWS = [
  'livetv', 'guide', 'none', 'movies', 'series', 'sports', 'calendar', 'dvr', 'stremio', 'nuvio', 'jellyfin', 'settings', 'search',
] as const;

/** The largest volume the player takes. */
export const MAX_VOLUME = 200;
