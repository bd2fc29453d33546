// League-wide lists: news, golf and tennis rankings, and stat leaders.
import { espnFetchJson } from './espnFetch';
import { siteBase, siteUrl } from './hosts';
import { firstLogo, firstText, type Json, num, obj, objs, str } from './json';
import { leagueConfig } from './leagues';

export interface LeagueNewsItem {
  id: string;
  title: string;
  description?: string;
  link: string;
  image?: string;
  source?: string;
  published?: Date;
  type?: string;
  leagueId: string;
}

export interface RankedAthlete {
  id: string;
  name: string;
  flag?: string;
}

export interface GolfRanking {
  rank: number;
  athlete: RankedAthlete;
  totalPoints: number;
  numEvents: number;
  avgPoints: number;
}

export interface TennisRanking {
  rank: number;
  athlete: RankedAthlete;
  points: number;
  previousRank?: number;
}

export interface LeagueLeaderCategory {
  name: string;
  displayName?: string;
  shortDisplayName?: string;
  leaders: {
    rank: number;
    athlete: { id: string; name: string; headshot?: string; position?: string };
    team: { id: string; name: string; shortName?: string; logo?: string };
    stat: string;
    value: string;
    displayValue?: string;
  }[];
}

async function siteAnswer(leagueKey: string, path: string): Promise<Json | undefined> {
  const config = leagueConfig(leagueKey);
  if (config === undefined) return undefined;
  const answer = await espnFetchJson(siteUrl(config, path));
  return answer === null ? undefined : obj(answer);
}

export async function fetchLeagueNews(leagueKey: string, limit = 20): Promise<LeagueNewsItem[]> {
  try {
    const answer = await siteAnswer(leagueKey, `/news?limit=${Math.max(1, Math.trunc(limit))}`);
    return objs(answer?.articles).map((article, index) => {
      const published = str(article.published);
      const date = published === undefined ? undefined : new Date(published);
      return {
        id: str(article.id) ?? String(index),
        title: str(article.headline) ?? '',
        description: str(article.description),
        link: str(obj(obj(article.links).web).href) ?? '',
        image: str(obj(objs(article.images)[0]).url),
        source: str(article.source),
        published: date === undefined || Number.isNaN(date.getTime()) ? undefined : date,
        type: str(article.type),
        leagueId: leagueKey,
      };
    });
  } catch {
    return [];
  }
}

async function rankRows(leagueKey: string): Promise<Json[]> {
  const answer = await siteAnswer(leagueKey, '/rankings');
  return objs(obj(objs(answer?.rankings)[0]).ranks);
}

function rankedAthlete(row: Json): RankedAthlete {
  const athlete = obj(row.athlete);
  return {
    id: str(athlete.id) ?? '',
    name: str(athlete.displayName) ?? 'Unknown',
    flag: str(obj(athlete.flag).href) ?? str(athlete.flag),
  };
}

export async function fetchGolfRankings(leagueKey: string): Promise<GolfRanking[]> {
  try {
    return (await rankRows(leagueKey)).map((row) => ({
      rank: num(row.current) ?? 0,
      athlete: rankedAthlete(row),
      totalPoints: num(row.totalPoints) ?? 0,
      numEvents: num(row.numEvents) ?? 0,
      avgPoints: num(row.averagePoints ?? row.avgPoints) ?? 0,
    }));
  } catch {
    return [];
  }
}

export async function fetchTennisRankings(leagueKey: string): Promise<TennisRanking[]> {
  try {
    return (await rankRows(leagueKey)).map((row) => ({
      rank: num(row.current) ?? 0,
      athlete: rankedAthlete(row),
      points: num(row.points) ?? 0,
      previousRank: num(row.previous),
    }));
  } catch {
    return [];
  }
}

export async function fetchLeagueLeaders(leagueKey: string): Promise<LeagueLeaderCategory[]> {
  const config = leagueConfig(leagueKey);
  if (config === undefined) return [];
  try {
    const answer = obj(await espnFetchJson(`${siteBase()}/apis/site/v3/sports/${config.sport}/${config.league}/leaders`));
    const categories = objs(obj(answer.leaders).categories ?? answer.categories);
    return categories
      .map((category) => ({
        name: str(category.name) ?? '',
        displayName: str(category.displayName),
        shortDisplayName: str(category.shortDisplayName),
        leaders: objs(category.leaders).map((leader, index) => {
          const athlete = obj(leader.athlete);
          const team = obj(leader.team ?? athlete.team);
          const position = obj(athlete.position);
          return {
            rank: num(leader.rank) ?? index + 1,
            athlete: {
              id: str(athlete.id) ?? '',
              name: str(athlete.displayName) ?? 'Unknown',
              headshot: str(obj(athlete.headshot).href),
              position: firstText(position.abbreviation, position.displayName),
            },
            team: {
              id: str(team.id) ?? '',
              name: str(team.displayName) ?? 'Unknown',
              shortName: str(team.abbreviation),
              logo: firstLogo(team.logos),
            },
            stat: str(category.name) ?? '',
            value: str(leader.value) ?? '',
            displayValue: str(leader.displayValue),
          };
        }),
      }))
      .filter((category) => category.leaders.length > 0);
  } catch {
    return [];
  }
}
