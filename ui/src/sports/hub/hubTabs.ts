// The sports hub's tabs, in the order of the top bar. Each screen adds its own
// entry here; a tab that is not built yet is simply not listed.
import type { ComponentType } from 'react';
import type { Channel } from '../../live';
import type { SportsEvent } from '../data';
import { LiveScoresTab } from './scores/LiveScoresTab';
import { UpcomingGamesTab } from './scores/UpcomingGamesTab';
import { LeaguesTab } from './leagues/LeaguesTab';
import { FavoritesTab } from './favorites/FavoritesTab';
import { LeadersTab } from './leaders/LeadersTab';
import { NewsTab } from './news/NewsTab';
import { SportsSettingsTab } from './settings/SportsSettingsTab';
import { WorldCupTab } from './worldcup/WorldCupTab';
import type { TeamPageTeam } from './team/TeamPage';

/** What the hub hands every tab. */
export interface HubTabProps {
  /** Puts the text into the guide's channel search and shows the guide. */
  onSearchChannels(text: string): void;
  /** Plays a channel row through the shell's channel start. */
  onPlayChannel(channel: Channel): void;
  /** Opens the game centre over the hub for this event. */
  onOpenGame(event: SportsEvent): void;
  /**
   * Opens the team's page over the tab (its `leagueId` names the league when known).
   * The first breadcrumb closes it; `onRoot`, when given, is run then as well
   * (the leagues tab goes back to all leagues).
   */
  onOpenTeam(team: TeamPageTeam, onRoot?: () => void): void;
}

export interface HubTab {
  /** The value kept as `sportsSelectedTab`; also the button's `data-key`. */
  id: string;
  /** i18n key of the button's label. */
  labelKey: string;
  component: ComponentType<HubTabProps>;
}

export const HUB_TABS: readonly HubTab[] = [
  { id: 'live', labelKey: 'sports:tabs.live', component: LiveScoresTab },
  { id: 'upcoming', labelKey: 'sports:tabs.upcoming', component: UpcomingGamesTab },
  { id: 'worldcup', labelKey: 'sports:tabs.worldcup', component: WorldCupTab },
  { id: 'leagues', labelKey: 'sports:tabs.leagues', component: LeaguesTab },
  { id: 'favorites', labelKey: 'sports:tabs.favorites', component: FavoritesTab },
  { id: 'news', labelKey: 'sports:tabs.news', component: NewsTab },
  { id: 'leaders', labelKey: 'sports:tabs.leaders', component: LeadersTab },
  { id: 'settings', labelKey: 'sports:tabs.settings', component: SportsSettingsTab },
];

/** The tab to draw: the chosen one, else the first listed (a tab chosen by a screen that is not built). */
export function shownTab(tabs: readonly HubTab[], selected: string): HubTab | undefined {
  return tabs.find((tab) => tab.id === selected) ?? tabs[0];
}
