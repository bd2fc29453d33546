// Normalising a full live-scores round: a scoreboard answer for each of the
// 45 leagues, 2,000 events in all, each in the answer shape of its kind
// (team games with broadcasts and logos, fight cards of ten bouts, races of
// twenty drivers, golf fields of seventy players, tennis draws of sixteen
// matches), then today's filter and the live-first order the screens show.
// Target: under 50 ms for the whole set.
import { bench, describe } from 'vitest';
import { filterTodayEvents, sortEventsLiveFirst } from '../../ui/src/sports/data/eventHelpers';
import { SPORTS_LEAGUES } from '../../ui/src/sports/data/leagues';
import { normalizeEvent } from '../../ui/src/sports/data/normalizeEvent';

const EVENTS = 2_000;
const NOW = Date.UTC(2026, 2, 14, 15);
const STATES = ['pre', 'in', 'post'];

const athlete = (id: string) => ({
  id,
  displayName: `Athlete ${id}`,
  shortName: `A. ${id}`,
  headshot: { href: `https://logos.example/h/${id}.png` },
  flag: { href: `https://logos.example/f/${id}.png` },
});
const status = (n: number) => ({ period: (n % 4) + 1, displayClock: `${n % 12}:00`, type: { state: STATES[n % 3] } });

function teamGame(n: number) {
  const side = (homeAway: string, id: number) => ({
    homeAway,
    score: String(n % 120),
    records: [{ summary: '10-5' }],
    team: { id: String(id), displayName: `Team ${id}`, abbreviation: `T${id}`, logos: [{ href: `https://logos.example/${id}.png` }] },
  });
  return {
    competitions: [
      {
        venue: { fullName: `Arena ${n % 30}` },
        broadcasts: [{ market: 'national', names: ['Network One', 'Network Two'] }],
        competitors: [side('home', n % 30), side('away', (n + 7) % 30)],
      },
    ],
    broadcasts: [{ names: ['Network Two', 'Stream Plus'] }],
  };
}

function fightCard(n: number) {
  return {
    competitions: Array.from({ length: 10 }, (_, bout) => ({
      id: `${n}-${bout}`,
      order: bout + 1,
      type: { abbreviation: 'LW' },
      status: status(n + bout),
      competitors: [1, 2].map((order) => ({ order, athlete: athlete(`${n}-${bout}-${order}`), records: [{ summary: '12-2-0' }] })),
    })),
  };
}

function race(n: number) {
  return {
    competitions: [
      {
        competitors: Array.from({ length: 20 }, (_, at) => ({
          id: `${n}-${at}`,
          order: at + 1,
          athlete: athlete(`${n}-${at}`),
          team: { displayName: `Team ${at % 10}`, logos: [{ href: 'https://logos.example/t.png' }] },
          score: { value: at, displayValue: `+${at}.000` },
          records: [{ summary: String(25 - at) }],
        })),
      },
    ],
  };
}

function golf(n: number) {
  return {
    competitions: [
      {
        competitors: Array.from({ length: 70 }, (_, at) => ({
          id: `${n}-${at}`,
          order: at + 1,
          athlete: athlete(`${n}-${at}`),
          score: `-${70 - at}`,
          linescores: [{ value: 68 }, { value: 70 }, { displayValue: '71' }, { value: 69 }],
        })),
      },
    ],
  };
}

function tennis(n: number) {
  return {
    venue: { displayName: 'Centre Court' },
    groupings: [
      {
        grouping: { displayName: 'Singles' },
        competitions: Array.from({ length: 16 }, (_, at) => ({
          id: `${n}-${at}`,
          status: { type: { state: STATES[at % 3], shortDetail: 'Set 2' } },
          linescores: [{ value: 6 }, { value: 4 }],
          competitors: [athlete(`${n}-${at}-a`), athlete(`${n}-${at}-b`)].map((a) => ({ athlete: a })),
        })),
      },
    ],
  };
}

const SHAPES: Record<string, (n: number) => object> = {
  ufc: fightCard, f1: race, nascar: race, indycar: race, pga: golf, lpga: golf, atp: tennis, wta: tennis,
};

// The events spread over the leagues in turn, starting around now.
const scoreboards = SPORTS_LEAGUES.map((league) => ({ league: league.id, events: [] as object[] }));
for (let n = 0; n < EVENTS; n++) {
  const board = scoreboards[n % scoreboards.length];
  board.events.push({
    id: String(100_000 + n),
    name: `Event ${n}`,
    date: new Date(NOW + ((n % 24) - 12) * 1_800_000).toISOString(),
    status: status(n),
    ...(SHAPES[board.league] ?? teamGame)(n),
  });
}

describe(`sports normalising: ${EVENTS.toLocaleString('en')} events of ${scoreboards.length} leagues`, () => {
  bench('normalise, filter to today and order live first (target < 50 ms)', () => {
    const events = scoreboards.flatMap(({ league, events: raw }) => raw.map((event) => normalizeEvent(event, league)));
    sortEventsLiveFirst(filterTodayEvents(events, NOW), NOW);
  }, { time: 3000, warmupTime: 500 });
});
