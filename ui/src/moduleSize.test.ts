// @vitest-environment node
// No module or stylesheet of the interface grows past 600 lines: a file that
// long holds more than one concern, and new screens copy the shape they find.
// The text tables are long by nature, and generated text (a file marked
// "@generated" in its first line, or the theme's token blocks between their
// markers) is not read or edited by hand.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';

const MAX_LINES = 600;
const srcDir = dirname(fileURLToPath(import.meta.url));

const TEXT_TABLES = `i18n${sep}locales${sep}`;
const GENERATED_TOKENS = /\/\* ---- theme tokens: generated[\s\S]*?\/\* ---- end of theme tokens ---- \*\//;

function modules(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return modules(path);
    return /\.(tsx?|css)$/.test(entry.name) ? [path] : [];
  });
}

it(`keeps every module under ${MAX_LINES} lines`, () => {
  const tooLong = modules(srcDir).flatMap((file) => {
    const name = relative(srcDir, file);
    if (name.startsWith(TEXT_TABLES)) return [];
    const text = readFileSync(file, 'utf8').replace(GENERATED_TOKENS, '');
    if (/^\/\/.*@generated/.test(text)) return [];
    const lines = text.split('\n').length - (text.endsWith('\n') ? 1 : 0);
    return lines > MAX_LINES ? [`${name}: ${lines} lines`] : [];
  });
  expect(tooLong, 'split these by concern into modules in the same folder').toEqual([]);
});
