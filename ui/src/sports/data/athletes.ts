// An athlete's profile (bio, splits, seasons, news) and game log.
import { espnFetchJson } from './espnFetch';
import { athleteUrl, teamLevelConfig } from './hosts';
import { arr, firstLogo, firstText, type Json, num, obj, objs, str } from './json';
import { newsItem, rosterAthlete, type TeamNewsItem } from './teamRequests';

export interface StatTable {
  category: string;
  labels: string[];
  rows: { title: string; stats: string[] }[];
}

export interface AthleteProfile {
  bio: {
    id: string;
    name: string;
    firstName?: string;
    lastName?: string;
    jersey?: string;
    position?: string;
    positionAbbrev?: string;
    teamId?: string;
    teamName?: string;
    teamLogo?: string;
    headshot?: string;
    height?: string;
    weight?: string;
    age?: number;
    birthDate?: string;
    experience?: string;
    college?: string;
    draftSummary?: string;
    injuryStatus?: string;
  };
  overviewSplits: StatTable[];
  seasonHistory: StatTable[];
  news: TeamNewsItem[];
}

export interface GameLog {
  labels: string[];
  rows: {
    id: string;
    gameDate: string;
    opponentName: string;
    opponentLogo?: string;
    atVs: string;
    gameResult: string;
    score: string;
    stats: string[];
  }[];
}

const texts = (value: unknown): string[] => arr(value).map((item) => (typeof item === 'string' ? item : String(item ?? '')));

function overviewSplits(overview: Json): StatTable[] {
  const statistics = obj(overview.statistics);
  const labels = texts(statistics.labels);
  const splits = objs(statistics.splits);
  if (labels.length === 0 || splits.length === 0) return [];
  return splits
    .filter((split) => arr(split.stats).length > 0)
    .map((split) => ({
      category: firstText(split.displayName, split.abbreviation) ?? 'Summary',
      labels,
      rows: [{ title: str(split.displayName) ?? 'Summary', stats: texts(split.stats) }],
    }));
}

function seasonHistory(stats: Json): StatTable[] {
  return objs(stats.categories)
    .filter((category) => arr(category.statistics).length > 0)
    .map((category) => ({
      category: firstText(category.displayName, category.name) ?? 'Career Stats',
      labels: ['YEAR', 'TEAM', 'POS', ...texts(category.labels)],
      rows: objs(category.statistics).map((entry) => {
        const season = obj(entry.season);
        const title = firstText(season.displayName, season.year) ?? '';
        const slug = str(entry.teamSlug);
        const team = slug === undefined ? '-' : slug.replace(/-/g, ' ').toUpperCase();
        return { title, stats: [title, team, str(entry.position) ?? '-', ...texts(entry.stats)] };
      }),
    }));
}

export async function fetchAthleteProfile(athleteId: string, leagueKey: string): Promise<AthleteProfile | null> {
  const config = teamLevelConfig(leagueKey);
  try {
    const [main, overview, stats] = await Promise.all([
      espnFetchJson(athleteUrl(config, athleteId)),
      espnFetchJson(athleteUrl(config, athleteId, '/overview')),
      espnFetchJson(athleteUrl(config, athleteId, '/stats')),
    ]);
    const athlete = obj(obj(main).athlete);
    if (Object.keys(athlete).length === 0) return null;
    const team = obj(athlete.team);
    const years = num(obj(athlete.experience).years);
    const roster = rosterAthlete(athlete);
    return {
      bio: {
        ...roster,
        id: roster.id || athleteId,
        position: roster.position || undefined,
        teamId: str(team.id),
        teamName: str(team.displayName),
        teamLogo: firstLogo(team.logos),
        birthDate: str(athlete.displayDOB) ?? str(athlete.dateOfBirth),
        experience: roster.experience ?? (years === undefined ? undefined : `${years} yrs`),
        draftSummary: str(obj(athlete.draft).displayText),
        injuryStatus: str(obj(arr(athlete.injuries)[0]).status),
      },
      overviewSplits: overviewSplits(obj(overview)),
      seasonHistory: seasonHistory(obj(stats)),
      news: objs(obj(overview).news).map(newsItem),
    };
  } catch {
    return null;
  }
}

export async function fetchAthleteGameLog(athleteId: string, leagueKey: string): Promise<GameLog | null> {
  const config = teamLevelConfig(leagueKey);
  try {
    const answer = obj(await espnFetchJson(athleteUrl(config, athleteId, '/gamelog')));
    const labels = texts(answer.labels);
    const events = obj(answer.events);
    if (labels.length === 0 || Object.keys(events).length === 0) return null;
    const statsById = new Map<string, string[]>();
    for (const seasonType of objs(answer.seasonTypes)) {
      for (const category of objs(seasonType.categories)) {
        for (const entry of objs(category.events)) {
          const id = str(entry.eventId);
          if (id !== undefined) statsById.set(id, texts(entry.stats));
        }
      }
    }
    const rows = Object.entries(events).map(([id, value]) => {
      const event = obj(value);
      const opponent = obj(event.opponent);
      return {
        id,
        gameDate: str(event.gameDate) ?? '',
        opponentName: str(opponent.displayName) ?? 'Opponent',
        opponentLogo: str(opponent.logo),
        atVs: str(event.atVs) ?? '@',
        gameResult: str(event.gameResult) ?? '',
        score: str(event.score) ?? '',
        stats: statsById.get(id) ?? texts(event.stats),
      };
    });
    return { labels, rows };
  } catch {
    return null;
  }
}
