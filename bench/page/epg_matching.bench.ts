// The EPG editor's automatic matcher on a large library: 5,000 decorated
// playlist names ("|UK| Sport Plus 12 FHD") matched against 20,000 feed
// channels, the candidate index built once for the run, as the matcher runs
// it. Target: at most 2 s for the whole run.
import { bench, describe } from 'vitest';
import { buildCandidateIndex, matchChannelToEpg, type EpgCandidate } from '../../ui/src/epg/channelMatching';
import { seededRandom } from './seededRandom';

const CANDIDATES = 20_000;
const CHANNELS = 5_000;
const THRESHOLD = 0.6;

const WORDS = [
  'Sport', 'Plus', 'News', 'Cine', 'Arena', 'Kids', 'Music', 'Discovery', 'History', 'Travel', 'Nature', 'Science',
  'Premium', 'Action', 'Comedy', 'Drama', 'Family', 'Gold', 'Classic', 'Max', 'One', 'Two', 'Extra', 'Live',
  'World', 'Nation', 'City', 'Central', 'Prime', 'Star', 'Fox', 'Eagle', 'Ocean', 'Planet', 'Wild', 'Food',
  'Home', 'Style', 'Auto', 'Motor', 'Golf', 'Tennis', 'Racing', 'Fight', 'Football', 'Hockey', 'Retro', 'Jazz',
];
const COUNTRIES = ['UK', 'DE', 'FR', 'US', 'IT', 'ES', 'NL', 'PL'];
const TAGS = ['HD', 'FHD', 'SD', '4K', ''];

// The same library on every run.
const { next, pick } = seededRandom(424242);

const baseNames = Array.from({ length: CANDIDATES }, (_, i) => `${pick(WORDS)} ${pick(WORDS)} ${i % 7 === 0 ? '' : pick(WORDS)} ${i}`.replace(/\s+/g, ' '));
const candidates: EpgCandidate[] = baseNames.map((name, i) => ({
  id: `ch${i}.${pick(COUNTRIES).toLowerCase()}`,
  display_name: i % 3 === 0 ? `${name} ${pick(COUNTRIES)}` : name,
  source_id: 's1',
}));
// Half the channels stand for a feed channel under decorations, half only resemble one.
const channels = Array.from({ length: CHANNELS }, (_, i) => {
  const base = baseNames[next() % CANDIDATES];
  const name = i % 2 === 0 ? base : `${base.split(' ').slice(0, 2).join(' ')} ${pick(WORDS)}`;
  return `|${pick(COUNTRIES)}| ${name} ${pick(TAGS)}`.trim();
});

const runAll = () => {
  const index = buildCandidateIndex(candidates);
  let matched = 0;
  for (const name of channels) if (matchChannelToEpg(name, index, THRESHOLD).match !== null) matched += 1;
  return matched;
};
console.log(`automatch: ${runAll()} of ${CHANNELS} channels matched`);

describe(`EPG automatch: ${CHANNELS.toLocaleString('en')} channels, ${CANDIDATES.toLocaleString('en')} candidates`, () => {
  bench('build the index and match every channel (target ≤ 2 s)', () => {
    runAll();
  }, { time: 5000, iterations: 3, warmupIterations: 1 });
});
