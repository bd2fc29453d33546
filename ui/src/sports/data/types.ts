// The normalised records every sports screen works on.

export type EventStatus = 'scheduled' | 'live' | 'finished';

export interface SportsParticipant {
  id: string;
  name: string;
  shortName?: string;
  logo?: string;
  leagueId?: string;
}

export interface SportsMatch {
  id: string;
  awayName: string;
  homeName: string;
  awayLogo?: string;
  homeLogo?: string;
  awayRecord?: string;
  homeRecord?: string;
  subtitle?: string;
  status: EventStatus;
  position?: number;
  points?: number;
  roundScores?: string[];
  groupName?: string;
}

export interface SportsEvent {
  id: string;
  title: string;
  homeTeam: SportsParticipant;
  awayTeam: SportsParticipant;
  league: { id: string; name: string; sport: string };
  startTime: Date;
  status: EventStatus;
  homeScore?: number;
  awayScore?: number;
  period?: string;
  timeElapsed?: string;
  channels: { name: string; country?: string }[];
  venue?: string;
  matches?: SportsMatch[];
}

export interface SportsTeam {
  id: string;
  name: string;
  shortName: string;
  logo?: string;
  leagueId: string;
  location?: string;
  abbreviation?: string;
  color?: string;
  alternateColor?: string;
  standingSummary?: string;
}
