import '../../i18n/setup';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fixture } from '../__fixtures__/fakeSportsService';
import { filterTodayEvents, isEventLive, liveStatusLabel, sortEventsLiveFirst } from './eventHelpers';
import { obj, objs } from './json';
import { normalizeEvent } from './normalizeEvent';
import type { SportsEvent } from './types';

const NOW = new Date('2026-03-14T15:00:00Z');
const HOUR = 3_600_000;

const eventsOf = (name: string, league: string) =>
  objs(obj(fixture(name)).events).map((event) => normalizeEvent(event, league));

function gameAt(start: Date, status: SportsEvent['status'], extra: Partial<SportsEvent> = {}): SportsEvent {
  return {
    id: `${status}-${start.getTime()}`,
    title: '',
    homeTeam: { id: 'h', name: 'Home' },
    awayTeam: { id: 'a', name: 'Away' },
    league: { id: 'nhl', name: 'NHL', sport: 'hockey' },
    startTime: start,
    status,
    channels: [],
    ...extra,
  };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe('normalizeEvent', () => {
  it('reads a team game: sides by home and away, scores of every shape, channels without repeats, venue', () => {
    const [upcoming, finished, , live] = eventsOf('scoreboard_nba.json', 'nba');
    expect(upcoming).toMatchObject({
      id: '9001',
      title: 'Harbour City Gulls at Northfield Owls',
      league: { id: 'nba', name: 'NBA', sport: 'basketball' },
      status: 'scheduled',
      homeTeam: { id: '17', name: 'Northfield Owls', shortName: 'NFO', logo: 'https://logos.test/owls.png' },
      awayTeam: { id: '2', name: 'Harbour City Gulls', logo: 'https://logos.test/gulls.png' },
      homeScore: 0,
      venue: 'Northfield Arena',
      channels: [{ name: 'Court One', country: 'national' }, { name: 'Hoops Plus' }],
    });
    expect(upcoming.startTime.toISOString()).toBe('2026-03-14T14:50:00.000Z');
    expect(finished).toMatchObject({ homeScore: 102, awayScore: 99, venue: 'Bayside Hall', status: 'finished' });
    // A team without a logo in the answer gets the logo host's address for it.
    expect(finished.homeTeam.logo).toMatch(/\/i\/teamlogos\/nba\/500\/20\.png$/);
    expect(live).toMatchObject({ status: 'live', period: '3', timeElapsed: '4:12', homeScore: 71 });
    expect(live.awayScore).toBeUndefined();
  });

  it('reads a fight card: bouts by order, the last is the main event, its fighters as the two sides', () => {
    const [card] = eventsOf('scoreboard_ufc.json', 'ufc');
    expect(card.awayTeam).toMatchObject({ id: 'a1', name: 'Dana Stone' });
    expect(card.homeTeam).toMatchObject({ id: 'a2', name: 'Marco Reyes', logo: 'https://logos.test/reyes.png' });
    expect(card.matches).toEqual([
      expect.objectContaining({ id: 'c-prelim', awayName: 'Li Wen', homeName: 'TBD', subtitle: 'FW', status: 'finished' }),
      expect.objectContaining({
        id: 'c-main',
        awayName: 'Dana Stone',
        homeName: 'Marco Reyes',
        awayRecord: '20-1-0',
        homeRecord: '15-3-0',
        subtitle: 'LW',
        status: 'scheduled',
      }),
    ]);
    expect(card.channels).toEqual([{ name: 'Fight Channel', country: 'national' }]);
    expect(card.venue).toBe('Desert Dome');
  });

  it('reads a race: drivers by finishing order with points, the first two as the sides', () => {
    const [race] = eventsOf('scoreboard_f1.json', 'f1');
    expect(race.homeTeam).toEqual({ id: 'd1', name: 'Kai Berg' });
    expect(race.awayTeam).toEqual({ id: 'd2', name: 'Ana Costa' });
    expect([race.homeScore, race.awayScore]).toEqual([25, 18]);
    expect(race.matches?.map((row) => [row.position, row.awayName, row.homeName, row.subtitle, row.awayRecord])).toEqual([
      [1, 'Kai Berg', 'Red Comet', '1:32:10', '25 pts'],
      [2, 'Ana Costa', 'Blue Arrow', '+1.204', '18 pts'],
      [0, 'Unknown', 'Unknown', 'DNF', undefined],
    ]);
    expect(race.matches?.every((row) => row.status === 'finished')).toBe(true);
  });

  it('reads golf: the tournament as home, the leader as away, round scores per player', () => {
    const [tournament] = eventsOf('scoreboard_pga.json', 'pga');
    expect(tournament.homeTeam).toEqual({ id: '3001', name: 'Pinecrest Open', shortName: 'Pinecrest' });
    expect(tournament.awayTeam).toEqual({ id: 'g1', name: 'Rory Vale', logo: 'https://logos.test/flag-a.png' });
    expect(tournament.homeScore).toBeUndefined();
    expect(tournament.matches?.map((row) => [row.awayName, row.subtitle, row.roundScores])).toEqual([
      ['Rory Vale', '-12', ['66', '67', '']],
      ['Sam Hollis', '-9', ['68', '70']],
    ]);
  });

  it('reads tennis: one row per match of two players, the live match featured', () => {
    const [tournament] = eventsOf('scoreboard_atp.json', 'atp');
    expect(tournament.matches?.map((row) => [row.id, row.awayName, row.homeName, row.status, row.subtitle])).toEqual([
      ['m1', 'Ivo Marsh', 'T. Lund', 'finished', 'Final'],
      ['m2', 'Paulo Reis', 'Jon Okafor', 'live', 'Second Set'],
    ]);
    expect(tournament.matches?.[0]).toMatchObject({ roundScores: ['6', '4'], groupName: "Men's Singles" });
    expect(tournament.awayTeam).toMatchObject({ id: 'm2', name: 'Paulo Reis' });
    expect(tournament.homeTeam).toMatchObject({ id: 'm2', name: 'Jon Okafor' });
    expect(tournament.venue).toBe('Harbourside Tennis Park');
    expect(tournament.channels).toEqual([{ name: 'Tennis Live', country: 'national' }]);
  });

  it('reads a rugby game as a team game with the rugby logo folder', () => {
    const [game] = eventsOf('scoreboard_rugby.json', 'rugby-180659');
    expect(game).toMatchObject({
      league: { id: 'rugby-180659', name: 'Six Nations', sport: 'rugby' },
      status: 'live',
      homeScore: 24,
      awayScore: 17,
      homeTeam: { id: '9', name: 'Highland' },
      awayTeam: { id: '4', name: 'Islanders', shortName: 'ISL' },
    });
    expect(game.awayTeam.logo).toMatch(/\/i\/teamlogos\/rugby\/teams\/500\/4\.png$/);
    expect(liveStatusLabel(game)).toBe("62'");
  });

  it('gives a missing side the TBD placeholder and an unknown league its key upper-cased', () => {
    const event = normalizeEvent({ id: '1', competitions: [{ competitors: [] }] }, 'curling');
    expect(event.homeTeam).toEqual({ id: '', name: 'TBD' });
    expect(event.league).toMatchObject({ id: 'curling', name: 'CURLING' });
    expect(event.status).toBe('scheduled');
  });
});

describe('live tests and the day filter', () => {
  it('counts a scheduled event whose start has passed as live and sorts it with the live ones', () => {
    const [lateToStart, , , live] = eventsOf('scoreboard_nba.json', 'nba');
    const later = gameAt(new Date(NOW.getTime() + HOUR), 'scheduled');
    expect(isEventLive(lateToStart)).toBe(true);
    expect(isEventLive(later)).toBe(false);
    expect(liveStatusLabel(lateToStart)).toBe('0:00');
    expect(liveStatusLabel(later)).toBe('');
    expect(sortEventsLiveFirst([later, lateToStart, live]).map((e) => e.id)).toEqual([live.id, lateToStart.id, later.id]);
  });

  it('keeps a game finished 5 hours after its start and drops one 6 hours and 1 minute old', () => {
    const fiveHours = gameAt(new Date(NOW.getTime() - 5 * HOUR), 'finished');
    const overSix = gameAt(new Date(NOW.getTime() - 6 * HOUR - 60_000), 'finished');
    const yesterday = gameAt(new Date(NOW.getTime() - 30 * HOUR), 'scheduled');
    const liveSinceYesterday = gameAt(new Date(NOW.getTime() - 30 * HOUR), 'live');
    expect(filterTodayEvents([fiveHours, overSix, yesterday, liveSinceYesterday])).toEqual([fiveHours, liveSinceYesterday]);
    // The same rule on the fixture: the morning game (6 h 1 min before now) is gone.
    expect(filterTodayEvents(eventsOf('scoreboard_nba.json', 'nba')).map((e) => e.id)).toEqual(['9001', '9002', '9004']);
  });

  it.each([
    ['hockey', '1', '12:00', '1st 12:00'],
    ['hockey', '3', undefined, '3rd'],
    ['hockey', '4', '2:10', 'OT 2:10'],
    ['hockey', '5', undefined, 'SO'],
    ['hockey', '6', undefined, '3OT'],
    ['hockey', undefined, undefined, '-'],
    ['basketball', '2', '5:01', 'Q2 5:01'],
    ['football', undefined, undefined, 'Q-'],
    ['baseball', '11', undefined, '11th'],
    ['baseball', '2', undefined, '2nd'],
    ['soccer', '2', "67'", "67'"],
    ['soccer', '1', undefined, 'Live'],
  ])('labels a live %s game in period %s with clock %s as %s', (sport, period, clock, label) => {
    const event = gameAt(NOW, 'live', { league: { id: 'x', name: 'X', sport }, period, timeElapsed: clock });
    expect(liveStatusLabel(event)).toBe(label);
  });
});
