// A whole automatch run of the EPG editor on a library file with the real
// schema: 5,000 playlist channels without an EPG id ("|UK| Sport Plus 12 FHD")
// against 20,000 feed channels, names cleaned, every match written with its
// override and guide copy, the interface given its turn after every third
// channel. Targets: the run under 30 s, and no stretch between two turns
// (the page's longest task) over 100 ms.
import { bench, describe } from 'vitest';
import { openTestDatabase } from '../../ui/src/data/testing/testDatabase';
import { runAutomatch } from '../../ui/src/epg/editor/automatchData';
import { seededRandom } from './seededRandom';

const CANDIDATES = 20_000;
const CHANNELS = 5_000;

const WORDS = [
  'Sport', 'Plus', 'News', 'Cine', 'Arena', 'Kids', 'Music', 'Discovery', 'History', 'Travel', 'Nature', 'Science',
  'Premium', 'Action', 'Comedy', 'Drama', 'Family', 'Gold', 'Classic', 'Max', 'One', 'Two', 'Extra', 'Live',
];
const COUNTRIES = ['UK', 'DE', 'FR', 'US', 'IT', 'ES', 'NL', 'PL'];
const TAGS = ['HD', 'FHD', 'SD', '4K', ''];

// The same library on every run.
const { next, pick } = seededRandom(171717);

const database = await openTestDatabase();
const raw = database.connection.raw;
const baseNames = Array.from({ length: CANDIDATES }, (_, i) => `${pick(WORDS)} ${pick(WORDS)} ${pick(WORDS)} ${i}`);
raw.transaction(() => {
  const feed = raw.prepare('INSERT INTO epg_channels (id, display_name, icon_url, source_id) VALUES (?, ?, ?, ?)');
  baseNames.forEach((name, i) => feed.run(`ch${i}.feed`, name, null, 'feed'));
  const channel = raw.prepare('INSERT INTO channels (stream_id, source_id, name, category_ids, enabled) VALUES (?, ?, ?, ?, 1)');
  for (let i = 0; i < CHANNELS; i++) {
    const base = baseNames[next() % CANDIDATES];
    const name = i % 2 === 0 ? base : `${base.split(' ').slice(0, 2).join(' ')} ${pick(WORDS)}`;
    channel.run(`st${i}`, 's1', `|${pick(COUNTRIES)}| ${name} ${pick(TAGS)}`.trim(), '[]');
  }
})();

async function runOnce(clean: boolean) {
  raw.exec('DELETE FROM epg_channel_overrides');
  let last = performance.now();
  const stretches: number[] = [];
  const started = last;
  const result = await runAutomatch(
    { sourceId: 's1', channelScope: 'source', epgScope: 'all', categoryIds: null, enabledOnly: false, mode: 'epg', threshold: 90, clean, stripTags: [], links: [] },
    {
      pause: async () => {
        stretches.push(performance.now() - last);
        await new Promise((resolve) => setTimeout(resolve, 1));
        last = performance.now();
      },
    },
  );
  stretches.push(performance.now() - last);
  const [first, ...rest] = stretches;
  const sorted = [...rest].sort((a, b) => a - b);
  const p99 = sorted[Math.floor(sorted.length * 0.99)];
  const over = rest.filter((ms) => ms > 100).length;
  const matched = result.lines.filter((line) => line.type === 'success').length;
  console.log(
    `automatch run${clean ? '' : ' (names as they are)'}: ${matched} of ${CHANNELS} matched, ${result.ambiguous.length} ambiguous, ${((performance.now() - started) / 1000).toFixed(1)} s` +
      ` (target < 30 s); longest stretch between two turns ${Math.max(...rest).toFixed(0)} ms (target ≤ 100 ms), 99th percentile ${p99.toFixed(1)} ms, ${over} of ${rest.length} over 100 ms;` +
      ` reading the channels and candidates before the first turn ${first.toFixed(0)} ms`,
  );
}

describe(`EPG automatch run: ${CHANNELS.toLocaleString('en')} missing channels, ${CANDIDATES.toLocaleString('en')} feed channels`, () => {
  bench('read, match, write and copy guides for every channel (targets: < 30 s, no task over 100 ms)', () => runOnce(true), { iterations: 1, warmupIterations: 0, time: 0 });
  bench('the same without cleaning, every channel scored against every candidate', () => runOnce(false), { iterations: 1, warmupIterations: 0, time: 0 });
});
