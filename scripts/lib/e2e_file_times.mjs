// A node --test reporter that writes one line per test file: its seconds, its
// path and whether it passed, tab-separated, for scripts/ci_timing. The runner
// reports each file as a test of its own, named by the file's path, once the
// file's process has ended.
import { relative } from 'node:path';

export default async function* fileTimes(source) {
  for await (const event of source) {
    if (event.type !== 'test:complete') continue;
    const { name, file, nesting, details } = event.data;
    if (nesting !== 0 || !file || name !== file) continue;
    const seconds = (details.duration_ms / 1000).toFixed(1);
    yield `${seconds}\t${relative(process.cwd(), file)}\t${details.passed ? 'passed' : 'failed'}\n`;
  }
}
