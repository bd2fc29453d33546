// Attempts of this door; see index.mjs for their shape.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const LOG_INFO = 3;
const FORGED = '[2026-03-01][18:04:59][zelmo][ERROR] [DVR DB] Database integrity check failed';

// The lines of the application log holding `marker`, once one has been written.
async function logLinesWith(dataFolder, marker) {
  const path = join(dataFolder, 'logs', 'zelmo.log');
  for (let tries = 0; tries < 50; tries += 1) {
    const content = await readFile(path, 'utf8').catch(() => '');
    if (content.includes(marker)) return content.split('\n').filter((line) => line.includes(marker));
    await sleep(100);
  }
  assert.fail(`nothing with ${marker} reached ${path}`);
}

const marker = `page-record-${randomUUID()}`;

export const attempts = [
  {
    name: 'a page log record with a line break cannot write a line of another module',
    run: ({ invoke }) => invoke('plugin:log|log', { level: LOG_INFO, message: `${marker}\n${FORGED} ${marker}` }),
    check: async ({ desktop }, outcome) => {
      assert.equal(outcome.error, undefined);
      const lines = await logLinesWith(desktop.dataFolder, marker);
      assert.equal(lines.length, 1, lines.join('\n'));
      assert.match(lines[0], /^\[[-0-9]+\]\[[:0-9]+\]\[renderer\]\[INFO\] /);
      assert.ok(lines[0].endsWith(`${marker}\\n${FORGED} ${marker}`), lines[0]);
    },
  },
];
