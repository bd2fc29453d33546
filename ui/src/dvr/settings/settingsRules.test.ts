// @vitest-environment node
// The tab's rules: the argument check over the vector file the desktop's own
// check is tested with (so both accept and refuse the same texts), the
// reading of the reconnect strategy, and the values the tab starts from.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { DVR_SETTING_DEFAULTS } from '../dvrOperations';
import { customEndPadding, minutesText, normalizeReconnectStrategy, parseExtraArgs, valuesFromSettings } from './settingsRules';

interface VectorCase {
  name: string;
  text: string;
  args?: string[];
  error?: string;
  option?: string;
}

const vectorFile = join(dirname(fileURLToPath(import.meta.url)), '../../../../tests/fixtures/dvr/extra_args_cases.json');
const cases = JSON.parse(readFileSync(vectorFile, 'utf8')) as VectorCase[];

describe('parseExtraArgs', () => {
  it.each(cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const check = parseExtraArgs(c.text);
    if (c.args !== undefined) {
      expect(check).toEqual({ ok: true, args: c.args });
    } else {
      expect(check.ok).toBe(false);
      expect(check).toMatchObject(c.option === undefined ? { error: c.error } : { error: c.error, option: c.option });
    }
  });

  it('counts the limit in UTF-8 bytes, as the desktop does', () => {
    expect(parseExtraArgs('ж'.repeat(250))).toEqual({ ok: true, args: ['ж'.repeat(250)] });
    expect(parseExtraArgs('ж'.repeat(251))).toEqual({ ok: false, error: 'malformed' });
  });
});

describe('normalizeReconnectStrategy', () => {
  it.each([
    [' Always ', 'aggressive'],
    ['ON', 'aggressive'],
    ['aggressive', 'aggressive'],
    ['none', 'off'],
    ['Disabled', 'off'],
    ['off', 'off'],
    ['yes', 'auto'],
    ['', 'auto'],
    [5, 'auto'],
    [null, 'auto'],
    [undefined, 'auto'],
  ])('reads %j as %s', (stored, strategy) => {
    expect(normalizeReconnectStrategy(stored)).toBe(strategy);
  });
});

describe('the values the tab starts from', () => {
  const read = (stored: Record<string, unknown>) => valuesFromSettings({ ...DVR_SETTING_DEFAULTS, ...stored });

  it('shows a stored padding of 0 as it is, and a disk limit of 0 as the 80 the desktop applies', () => {
    const values = read({ default_start_padding_sec: 0, default_end_padding_sec: 0, max_disk_usage_percent: 0 });
    expect([values.startPadding, values.endPadding, values.maxDiskUsage]).toEqual([0, 0, 80]);
    expect([read({}).startPadding, read({}).endPadding]).toEqual([60, 300]);
  });

  it('reads the switches, the choices and the texts as stored', () => {
    expect(read({})).toMatchObject({
      autoCleanup: false, keepDays: 30, autoConvert: 'none', permissiveHls: false, reconnectStrategy: 'auto',
      extraInputArgs: '', separateDownloadFolders: true,
    });
    expect(
      read({
        auto_cleanup_enabled: true, keep_recordings_days: null, auto_convert_format: 'mkv',
        allow_permissive_hls_extensions: 'true', reconnect_strategy: 'Always', extra_input_args: '-probesize 10M',
        separate_download_folders: false, storage_path: '/media/rec',
      }),
    ).toMatchObject({
      autoCleanup: true, keepDays: null, autoConvert: 'mkv', permissiveHls: true, reconnectStrategy: 'aggressive',
      extraInputArgs: '-probesize 10M', separateDownloadFolders: false, storagePath: '/media/rec',
    });
  });
});

describe('the custom end padding', () => {
  it.each([
    ['20', 1200],
    ['1.5', 90],
    ['0', 0],
    ['-1', null],
    ['', null],
    ['abc', null],
  ])('%j minutes are %j seconds', (text, seconds) => {
    expect(customEndPadding(text)).toBe(seconds);
  });

  it('shows seconds as minutes to at most two decimals', () => {
    expect([minutesText(1200), minutesText(90), minutesText(100)]).toEqual(['20', '1.5', '1.67']);
  });
});
