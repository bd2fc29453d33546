// Athlete pages and league-wide lists against the fake sports service.
import { describe, expect, it } from 'vitest';
import { fixture, useFakeSportsService } from '../__fixtures__/fakeSportsService';
import { fetchAthleteGameLog, fetchAthleteProfile } from './athletes';
import { fetchGolfRankings, fetchLeagueLeaders, fetchLeagueNews, fetchTennisRankings } from './leagueRequests';
import { fetchDriverStandings } from './standings';

const ATHLETE = '/apis/common/v3/sports/basketball/nba/athletes/3101';
const fake = useFakeSportsService();

describe('athletes', () => {
  it('reads the bio, the overview splits, the season history and the news', async () => {
    fake
      .route('site', ATHLETE, { body: fixture('athlete_profile.json') })
      .route('site', `${ATHLETE}/overview`, { body: fixture('athlete_overview.json') })
      .route('site', `${ATHLETE}/stats`, { body: fixture('athlete_stats.json') });
    const profile = await fetchAthleteProfile('3101', 'nba');
    expect(profile?.bio).toMatchObject({
      id: '3101', name: 'Cam Ford', position: 'Guard', positionAbbrev: 'G', teamId: '17', teamName: 'Brooklyn Nets',
      teamLogo: 'https://logos.test/bkn.png', experience: '3 yrs', draftSummary: '2023: Rd 1, Pk 9', injuryStatus: 'Day-To-Day',
    });
    expect(profile?.overviewSplits).toEqual([
      { category: 'Regular Season', labels: ['GP', 'PTS'], rows: [{ title: 'Regular Season', stats: ['50', '24.1'] }] },
      { category: 'Summary', labels: ['GP', 'PTS'], rows: [{ title: 'Summary', stats: ['3', '20.0'] }] },
    ]);
    expect(profile?.seasonHistory).toEqual([
      {
        category: 'Averages',
        labels: ['YEAR', 'TEAM', 'POS', 'GP', 'PTS'],
        rows: [
          { title: '2024-25', stats: ['2024-25', 'BROOKLYN NETS', 'G', '70', '18.2'] },
          { title: '2026', stats: ['2026', '-', '-', '50', '24.1'] },
        ],
      },
    ]);
    expect(profile?.news).toEqual([
      expect.objectContaining({ id: 'n1', headline: 'Ford scores 40', imageUrl: 'https://logos.test/n1.jpg', link: 'https://news.test/n1' }),
    ]);
  });

  it('answers null for an athlete the service does not know, and for an unknown league asks as the nfl', async () => {
    expect(await fetchAthleteProfile('3101', 'nba')).toBeNull();
    await fetchAthleteProfile('77', 'curling');
    expect(fake.requestsTo('site')).toContain('/apis/common/v3/sports/football/nfl/athletes/77');
  });

  it('reads a game log in the answer order, with the season stats taking precedence', async () => {
    fake.route('site', `${ATHLETE}/gamelog`, { body: fixture('athlete_gamelog.json') });
    expect(await fetchAthleteGameLog('3101', 'nba')).toEqual({
      labels: ['MIN', 'PTS'],
      rows: [
        { id: 'e2', gameDate: '2026-03-12T00:00Z', opponentName: 'Harbour City Gulls', opponentLogo: 'https://logos.test/gulls.png', atVs: 'vs', gameResult: 'W', score: '110-100', stats: ['36', '40'] },
        { id: 'e1', gameDate: '', opponentName: 'Opponent', opponentLogo: undefined, atVs: '@', gameResult: '', score: '', stats: ['30', '12'] },
      ],
    });
  });
});

describe('league lists', () => {
  it('reads golf and tennis rankings with their fallbacks', async () => {
    fake
      .route('site', '/apis/site/v2/sports/golf/pga/rankings', { body: fixture('rankings_golf.json') })
      .route('site', '/apis/site/v2/sports/tennis/atp/rankings', {
        body: { rankings: [{ ranks: [{ current: 1, previous: 2, points: 9800, athlete: { id: 't1', displayName: 'Ivo Marsh' } }] }] },
      });
    expect(await fetchGolfRankings('pga')).toEqual([
      { rank: 1, athlete: { id: 'g1', name: 'Rory Vale', flag: 'https://logos.test/fa.png' }, totalPoints: 512.5, numEvents: 40, avgPoints: 12.8 },
      { rank: 2, athlete: { id: '', name: 'Unknown', flag: undefined }, totalPoints: 0, numEvents: 0, avgPoints: 0 },
    ]);
    expect(await fetchTennisRankings('atp')).toEqual([
      { rank: 1, athlete: { id: 't1', name: 'Ivo Marsh', flag: undefined }, points: 9800, previousRank: 2 },
    ]);
  });

  it('orders driver standings by points from the driver table only', async () => {
    fake.route('site', '/apis/v2/sports/racing/f1/standings', { body: fixture('standings_f1.json') });
    expect(await fetchDriverStandings('f1')).toEqual([
      { rank: 1, driver: { id: 'd1', name: 'Kai Berg', team: '', flag: undefined, headshot: undefined }, points: 120, wins: 3, podiums: 5 },
      { rank: 2, driver: { id: 'd2', name: 'Ana Costa', team: 'Blue Arrow', flag: undefined, headshot: undefined }, points: 90, wins: 1, podiums: 4 },
    ]);
  });

  it('reads league leaders and news, dropping empty categories', async () => {
    fake
      .route('site', '/apis/site/v3/sports/basketball/nba/leaders', { body: fixture('leaders_nba.json') })
      .route('site', '/apis/site/v2/sports/basketball/nba/news?limit=5', {
        body: { articles: [{ headline: 'Trade deadline', published: '2026-03-13T10:00:00Z', images: [{ url: 'https://logos.test/t.jpg' }] }] },
      });
    const [points] = await fetchLeagueLeaders('nba');
    expect(points.leaders).toEqual([
      {
        rank: 1,
        athlete: { id: '3101', name: 'Cam Ford', headshot: undefined, position: 'G' },
        team: { id: '17', name: 'Brooklyn Nets', shortName: 'BKN', logo: 'https://logos.test/bkn.png' },
        stat: 'pointsPerGame',
        value: '31.2',
        displayValue: '31.2',
      },
      expect.objectContaining({ rank: 5, athlete: expect.objectContaining({ name: 'Unknown' }), team: expect.objectContaining({ name: 'Unknown' }) }),
    ]);
    const [news] = await fetchLeagueNews('nba', 5);
    expect(news).toMatchObject({ title: 'Trade deadline', link: '', image: 'https://logos.test/t.jpg', leagueId: 'nba' });
    expect(news.published?.toISOString()).toBe('2026-03-13T10:00:00.000Z');
    expect(await fetchLeagueNews('curling')).toEqual([]);
  });
});
