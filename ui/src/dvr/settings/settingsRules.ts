// The rules of the DVR settings tab that are not drawing: the check of the
// extra ffmpeg arguments, the reading of the stored reconnect strategy and
// of the stored values the tab starts from, and the padding labels.
//
// The desktop checks the stored argument texts again before every recording
// and drops a refused one whole, so the check here follows the desktop's
// rule by rule (the same white space, limits in UTF-8 bytes, the same
// refused options): a text the tab saves is never refused later.
import type { DvrSettings } from '../dvrOperations';

const MAX_ARGS_BYTES = 500;
const MAX_ARGS = 64;
const MANAGED_OPTIONS: readonly string[] = ['-stats', '-progress', '-i', '-y', '-n', '-t', '-to'];
// Unicode White_Space, as the desktop trims and splits.
const SPACE = /[\t-\r \u0085\u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000]/u;
const EDGE_SPACE = new RegExp(`^${SPACE.source}+|${SPACE.source}+$`, 'gu');

export type ExtraArgsCheck =
  | { ok: true; args: string[] }
  | { ok: false; error: 'malformed' }
  | { ok: false; error: 'rejected' | 'pathOrUrl'; option: string };

/** The text without the white space the desktop trims from either end. */
export const trimArgs = (text: string) => text.replace(EDGE_SPACE, '');

const MALFORMED: ExtraArgsCheck = { ok: false, error: 'malformed' };

const asciiLower = (text: string) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

function looksLikePathOrLink(argument: string): boolean {
  return (
    /^(https?:\/\/|\/|\\|\.\/|\.\.\/|\.\\)/.test(argument) || /^[A-Za-z]:[/\\]/.test(argument)
  );
}

/** Checks the text of an extra-argument field; accepted texts answer their arguments. */
export function parseExtraArgs(text: string): ExtraArgsCheck {
  const trimmed = trimArgs(text);
  if (trimmed === '') return { ok: true, args: [] };
  if (new TextEncoder().encode(trimmed).length > MAX_ARGS_BYTES) return MALFORMED;

  const args: string[] = [];
  let current = '';
  let quote = '';
  for (const c of trimmed) {
    if (c === '\n' || c === '\r') return MALFORMED;
    if (quote !== '') {
      if (c === quote) quote = '';
      else current += c;
    } else if (c === '"' || c === "'") {
      quote = c;
    } else if (SPACE.test(c)) {
      if (current !== '') args.push(current);
      current = '';
    } else {
      current += c;
    }
  }
  if (quote !== '') return MALFORMED;
  if (current !== '') args.push(current);
  if (args.length > MAX_ARGS) return MALFORMED;

  for (const argument of args) {
    const equals = argument.indexOf('=');
    const name = asciiLower(equals < 0 ? argument : argument.slice(0, equals));
    if (MANAGED_OPTIONS.includes(name)) return { ok: false, error: 'rejected', option: name };
    if (looksLikePathOrLink(argument)) return { ok: false, error: 'pathOrUrl', option: argument };
  }
  return { ok: true, args };
}

export type ReconnectStrategy = 'auto' | 'aggressive' | 'off';

/** The stored reconnect strategy as the recorder reads it. */
export function normalizeReconnectStrategy(value: unknown): ReconnectStrategy {
  if (typeof value !== 'string') return 'auto';
  const word = asciiLower(trimArgs(value));
  if (word === 'aggressive' || word === 'always' || word === 'on') return 'aggressive';
  if (word === 'off' || word === 'disabled' || word === 'none') return 'off';
  return 'auto';
}

export type AutoConvert = 'none' | 'mp4' | 'mkv';
export const AUTO_CONVERT_CHOICES: readonly AutoConvert[] = ['none', 'mp4', 'mkv'];
export const KEEP_DAYS_CHOICES: readonly (number | null)[] = [null, 7, 14, 30, 90];

/** What each control of the tab shows. */
export interface DvrSettingsValues {
  storagePath: string;
  startPadding: number;
  endPadding: number;
  autoCleanup: boolean;
  maxDiskUsage: number;
  keepDays: number | null;
  autoConvert: AutoConvert;
  permissiveHls: boolean;
  reconnectStrategy: ReconnectStrategy;
  extraInputArgs: string;
  extraOutputArgs: string;
  separateDownloadFolders: boolean;
}

/** The values before anything was read, and what a failed read leaves. */
export const INITIAL_VALUES: Readonly<DvrSettingsValues> = {
  storagePath: '',
  startPadding: 60,
  endPadding: 300,
  autoCleanup: false,
  maxDiskUsage: 80,
  keepDays: 30,
  autoConvert: 'none',
  permissiveHls: false,
  reconnectStrategy: 'auto',
  extraInputArgs: '',
  extraOutputArgs: '',
  separateDownloadFolders: true,
};

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const storedText = (value: unknown) => (value === undefined || value === null ? '' : String(value));

/**
 * The tab's values from the stored settings. A stored padding of 0 is what
 * the scheduler uses, so it shows as 0 ("None"); only a missing or unreadable
 * one falls back. A disk limit of 0 shows 80, the limit the desktop applies.
 */
export function valuesFromSettings(settings: DvrSettings): DvrSettingsValues {
  const convert = String(settings.auto_convert_format ?? '');
  const keep = settings.keep_recordings_days;
  return {
    storagePath: typeof settings.storage_path === 'string' ? settings.storage_path : '',
    startPadding: finite(settings.default_start_padding_sec) ? settings.default_start_padding_sec : INITIAL_VALUES.startPadding,
    endPadding: finite(settings.default_end_padding_sec) ? settings.default_end_padding_sec : INITIAL_VALUES.endPadding,
    autoCleanup: settings.auto_cleanup_enabled !== false,
    maxDiskUsage: finite(settings.max_disk_usage_percent) && settings.max_disk_usage_percent !== 0 ? settings.max_disk_usage_percent : 80,
    keepDays: keep === null ? null : finite(keep) ? keep : 30,
    autoConvert: (AUTO_CONVERT_CHOICES as readonly string[]).includes(convert) ? (convert as AutoConvert) : 'none',
    permissiveHls: settings.allow_permissive_hls_extensions === true || settings.allow_permissive_hls_extensions === 'true',
    reconnectStrategy: normalizeReconnectStrategy(settings.reconnect_strategy),
    extraInputArgs: storedText(settings.extra_input_args),
    extraOutputArgs: storedText(settings.extra_output_args),
    separateDownloadFolders: settings.separate_download_folders !== false,
  };
}

export const START_PADDING_MAX = 300;
export const END_PADDING_FLOOR = 900;

/** Minutes of a padding in seconds, to at most two decimals, as the custom field shows them. */
export const minutesText = (seconds: number) => String(Math.round((seconds / 60) * 100) / 100);

/** The seconds a custom end padding in minutes stands for; null while the text is not a usable number. */
export function customEndPadding(text: string): number | null {
  if (text.trim() === '') return null;
  const minutes = Number(text);
  if (!Number.isFinite(minutes) || minutes < 0) return null;
  return Math.round(minutes * 60);
}
