// Automatic linking of a whole league on a large library: the 32 teams of a
// league matched against 100,000 channels with one candidate query (at most
// 1,000 rows) and the scoring in memory, on the real schema. Most channels
// name no team, so the query reads the whole table. Target: under 1 s.
import { bench, describe } from 'vitest';
import { openTestDatabase } from '../../ui/src/data/testing/testDatabase';
import { findTeamCandidatesBatch } from '../../ui/src/sports/links/channelMatching';
import type { SportsTeam } from '../../ui/src/sports/data/types';

const CHANNELS = 100_000;
const TEAM_NAMES = [
  'Arizona Cardinals', 'Atlanta Falcons', 'Baltimore Ravens', 'Buffalo Bills', 'Carolina Panthers', 'Chicago Bears',
  'Cincinnati Bengals', 'Cleveland Browns', 'Dallas Cowboys', 'Denver Broncos', 'Detroit Lions', 'Green Bay Packers',
  'Houston Texans', 'Indianapolis Colts', 'Jacksonville Jaguars', 'Kansas City Chiefs', 'Las Vegas Raiders',
  'Los Angeles Chargers', 'Los Angeles Rams', 'Miami Dolphins', 'Minnesota Vikings', 'New England Patriots',
  'New Orleans Saints', 'New York Giants', 'New York Jets', 'Philadelphia Eagles', 'Pittsburgh Steelers',
  'San Francisco 49ers', 'Seattle Seahawks', 'Tampa Bay Buccaneers', 'Tennessee Titans', 'Washington Commanders',
];
const teams: SportsTeam[] = TEAM_NAMES.map((name, i) => ({ id: String(i + 1), name, shortName: name.split(' ').at(-1) ?? name, leagueId: 'nfl' }));

const WORDS = ['News', 'Cine', 'Arena', 'Kids', 'Music', 'Discovery', 'History', 'Travel', 'Nature', 'Science', 'Comedy', 'Drama', 'Gold', 'Max'];
const TAGS = ['HD', 'FHD', 'SD', '4K'];

const database = await openTestDatabase();
const raw = database.connection.raw;
const insert = raw.prepare('INSERT INTO channels (stream_id, name, source_id, category_ids) VALUES (?, ?, ?, ?)');
raw.transaction(() => {
  for (let i = 0; i < CHANNELS; i++) {
    // One channel in 200 carries a team (about 500 in all), the rest are ordinary channels.
    const name = i % 200 === 0
      ? `NFL ${TEAM_NAMES[(i / 200) % TEAM_NAMES.length]} ${TAGS[i % TAGS.length]}`
      : `${WORDS[i % WORDS.length]} ${WORDS[(i * 7) % WORDS.length]} ${i} ${TAGS[i % TAGS.length]}`;
    insert.run(`c${i}`, name, 's1', '["1"]');
  }
})();
raw.prepare('ANALYZE').run();

describe('automatic team linking', () => {
  bench(`32 teams against ${CHANNELS.toLocaleString('en')} channels`, async () => {
    const candidates = await findTeamCandidatesBatch(teams, ['s1'], { matchMode: 'both' });
    if ((candidates.get('1') ?? []).length === 0) throw new Error('no candidate found for the first team');
  }, { iterations: 5, warmupIterations: 1 });
});
