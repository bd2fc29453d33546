// The page-wide objects through which the interface reaches the settings
// file, file dialogs, outside HTTP, debug logging and the player, and the
// `Bridge` module behind them. Player commands are not queued: they reach the
// desktop in call order and may finish in any order.
import i18next from 'i18next';
import { invoke, listen } from './index';
import { openDialog, saveDialog } from './dialog';
import { readTextFile, resolveDirectory, writeTextFile } from './fs';
import { httpFetch, httpFetchCancel, httpFetchCancelBody, httpFetchReadBody, httpFetchSend } from './http';
import { log, LogLevel } from './log';
import {
  debouncedUpdateSettings,
  deleteSource,
  flushDebouncedSettings,
  readSettings,
  readSources,
  saveSource,
  updateSettings,
  type PlaylistSource,
  type SettingsPatch,
} from '../settings/settingsFile';
import { useSettingsStore } from '../settings/useSettingsStore';
import type { SubtitleSettings } from '../settings/defaults';

export { debouncedUpdateSettings, flushDebouncedSettings };

export interface Success<T> {
  success: true;
  data: T;
}
export interface Done {
  success: true;
}
export interface Canceled {
  canceled: true;
}
export interface Failure {
  success: false;
  error: string;
}

export interface StorageBridge {
  getSources(): Promise<Success<PlaylistSource[]>>;
  getSource(id: string): Promise<Success<PlaylistSource | undefined>>;
  saveSource(source: PlaylistSource): Promise<Done>;
  deleteSource(id: string): Promise<Done>;
  getSettings(): Promise<Success<SettingsPatch>>;
  updateSettings(patch: SettingsPatch): Promise<Done>;
  debouncedUpdateSettings(patch: SettingsPatch): void;
  saveJsonFile(text: string, defaultName: string): Promise<Success<{ filePath: string }> | Canceled>;
  saveM3UFile(text: string, baseName: string): Promise<Success<{ filePath: string }> | Canceled>;
  saveCsvFile(text: string, baseName: string): Promise<Success<{ filePath: string }> | Canceled>;
  openJsonFile(): Promise<Success<string> | Canceled>;
  importM3UFile(): Promise<Success<{ content: string; fileName: string; filePath: string }> | Canceled>;
  isEncryptionAvailable(): Promise<Success<boolean>>;
}

export interface DebugBridge {
  logFromRenderer(text: string): void;
  setDebugLoggingEnabled(on: boolean): void;
  getLogPath(): Promise<{ data: string }>;
  openLogFolder(): Promise<void>;
  [member: string]: unknown;
}

export interface FetchOptions {
  method?: string;
  headers?: HeadersInit;
  body?: string | ArrayBuffer | Uint8Array | URLSearchParams | null;
  signal?: AbortSignal;
}

export interface FetchTextAnswer {
  data?: { ok: boolean; status: number; statusText: string; text: string; json(): unknown };
  error?: string;
}

export interface FetchBinaryAnswer {
  data?: Uint8Array;
  error?: string;
  success: boolean;
}

export interface FetchProxy {
  fetch(url: string, options?: FetchOptions): Promise<FetchTextAnswer>;
  fetchBinary(url: string, options?: FetchOptions): Promise<FetchBinaryAnswer>;
}

declare global {
  interface Window {
    storage?: StorageBridge;
    mpv?: MpvBridge;
    fetchProxy?: FetchProxy;
    debug?: DebugBridge;
    __polyfillsInitialized?: boolean;
    __debugLoggingEnabled?: boolean;
  }
}

// ---------------------------------------------------------------- window.storage

const JSON_FILTER = { name: 'JSON', extensions: ['json'] };
const M3U_FILTER = { name: 'M3U Playlist', extensions: ['m3u', 'm3u8'] };
const CSV_FILTER = { name: 'CSV Spreadsheet', extensions: ['csv'] };

/** The name an imported playlist gets from its file path. */
export function m3uFileName(filePath: string): string {
  const last = filePath.split(/[\\/]/).pop() ?? '';
  const name = last.replace(/\.m3u8?$/i, '');
  return name === '' ? 'Imported Playlist' : name;
}

async function saveTextWithDialog(
  text: string,
  defaultPath: string,
  filter: { name: string; extensions: string[] },
): Promise<Success<{ filePath: string }> | Canceled> {
  const filePath = await saveDialog({ defaultPath, filters: [filter] });
  if (filePath === null) return { canceled: true };
  await writeTextFile(filePath, text);
  return { success: true, data: { filePath } };
}

async function pickOneFile(filter: { name: string; extensions: string[] }): Promise<string | null> {
  const picked = await openDialog({ multiple: false, directory: false, filters: [filter] });
  if (Array.isArray(picked)) return picked[0] ?? null;
  return picked;
}

export const storage: StorageBridge = {
  async getSources() {
    return { success: true, data: await readSources() };
  },
  async getSource(id) {
    return { success: true, data: (await readSources()).find((source) => source?.id === id) };
  },
  async saveSource(source) {
    await saveSource(source);
    return { success: true };
  },
  async deleteSource(id) {
    await deleteSource(id);
    return { success: true };
  },
  async getSettings() {
    return { success: true, data: await readSettings() };
  },
  async updateSettings(patch) {
    await updateSettings(patch);
    return { success: true };
  },
  debouncedUpdateSettings,
  saveJsonFile: (text, defaultName) => saveTextWithDialog(text, defaultName, JSON_FILTER),
  saveM3UFile: (text, baseName) => saveTextWithDialog(text, `${baseName}.m3u`, M3U_FILTER),
  saveCsvFile: (text, baseName) => saveTextWithDialog(text, `${baseName}.csv`, CSV_FILTER),
  async openJsonFile() {
    const filePath = await pickOneFile(JSON_FILTER);
    if (filePath === null) return { canceled: true };
    return { success: true, data: await readTextFile(filePath) };
  },
  async importM3UFile() {
    const filePath = await pickOneFile(M3U_FILTER);
    if (filePath === null) return { canceled: true };
    const content = await readTextFile(filePath);
    return { success: true, data: { content, fileName: m3uFileName(filePath), filePath } };
  },
  async isEncryptionAvailable() {
    // An unreachable protection facility means secrets cannot be protected.
    const available = await invoke<boolean>('plugin:store|is_encryption_available').catch(() => false);
    return { success: true, data: available === true };
  },
};

// ---------------------------------------------------------------- window.debug

let debugLoggingEnabled = false;
let addonSubtitleTraceEnabled = false;

export function isAddonSubtitleTraceEnabled(): boolean {
  return addonSubtitleTraceEnabled;
}

function utcDate(now: Date): string {
  return now.toISOString().slice(0, 10);
}

const debugMembers: DebugBridge = {
  logFromRenderer(text) {
    if (!debugLoggingEnabled) return;
    log(LogLevel.Debug, String(text)).catch(() => undefined);
  },
  setDebugLoggingEnabled(on) {
    debugLoggingEnabled = on === true;
    window.__debugLoggingEnabled = debugLoggingEnabled;
  },
  async getLogPath() {
    try {
      const folder = (await resolveDirectory('AppLog')).replace(/\/+$/, '');
      return { data: `${folder}/zelmo_${utcDate(new Date())}.log` };
    } catch {
      return { data: 'logs/zelmo.log' };
    }
  },
  async openLogFolder() {
    await invoke('open_log_folder').catch(() => undefined);
  },
};

// ---------------------------------------------------------------- failure texts

function translate(key: string, english: string): string {
  return i18next.isInitialized ? i18next.t(key, { defaultValue: english }) : english;
}

// The desktop's error texts are shown as they are; anything else falls back
// on its message, then on a generic text.
function failureText(error: unknown, key: string, english: string): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error && error.message !== '') return error.message;
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return translate(key, english);
}

const ignore = () => undefined;

// ---------------------------------------------------------------- cast state

export const LOCAL_FILE_CAST_ERROR = 'Local files cannot be cast. Only remote streams are supported.';
const CAST_WAIT_MS = 50;

let casting = false;
let castMetadata = { title: 'ZElmO Stream', subtitle: '' };
let castLoadSequence = 0;
let castLoadInFlight = false;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Turns an MPEG-TS live link into its HLS form; other links come back unchanged. */
export function rewriteTsToM3u8(url: string): string {
  if (!url) return url;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return url
      .replace(/\.ts(?=[?#]|$)/i, '.m3u8')
      .replace(/([?&])(output|extension)=ts(?=&|$)/g, '$1$2=m3u8');
  }
  if (/\.ts$/i.test(parsed.pathname)) {
    parsed.pathname = parsed.pathname.slice(0, -3) + '.m3u8';
    return parsed.toString();
  }
  if ((parsed.searchParams.get('output') ?? '').toLowerCase() === 'ts') {
    parsed.search = parsed.search.replace(/([?&]output=)ts(?=&|$)/i, '$1m3u8');
    return parsed.toString();
  }
  if (parsed.searchParams.get('extension') === 'ts') {
    parsed.search = parsed.search.replace(/([?&]extension=)ts(?=&|$)/, '$1m3u8');
    return parsed.toString();
  }
  const segments = parsed.pathname.split('/').filter((segment) => segment !== '');
  const live = segments.findIndex((segment) => segment.toLowerCase() === 'live');
  if (live >= 0 && segments.length - live - 1 >= 3 && !segments[segments.length - 1].includes('.')) {
    parsed.pathname = parsed.pathname.replace(/\/$/, '') + '.m3u8';
    return parsed.toString();
  }
  return url;
}

function looksLikeTs(url: string): boolean {
  const lower = url.toLowerCase();
  return lower.includes('.ts') || lower.includes('output=ts') || lower.includes('extension=ts');
}

const CAST_MIME_RULES: [string[], string][] = [
  [['.m3u8', '/m3u8', '/hls', 'output=m3u8', 'extension=m3u8'], 'application/x-mpegURL'],
  [['.ts', '/ts'], 'video/mp2t'],
  [['.mp4', '/mp4'], 'video/mp4'],
  [['.mkv'], 'video/x-matroska'],
  [['.webm'], 'video/webm'],
];

export function castMimeType(resolvedUrl: string, requestedUrl: string): string {
  const urls = [resolvedUrl.toLowerCase(), requestedUrl.toLowerCase()];
  for (const [needles, mime] of CAST_MIME_RULES) {
    if (needles.some((needle) => urls.some((url) => url.includes(needle)))) return mime;
  }
  return 'application/x-mpegURL';
}

async function castRewriteSetting(): Promise<boolean> {
  try {
    const value = (await readSettings()).castRewriteTs;
    return value === undefined ? true : value === true;
  } catch {
    return false;
  }
}

async function castLoad(url: string, userAgent?: string): Promise<Done | Failure> {
  if (url.startsWith('file://') || !/^https?:\/\//.test(url)) return { success: false, error: LOCAL_FILE_CAST_ERROR };
  const rewrite = (await castRewriteSetting()) || looksLikeTs(url);
  const requested = rewrite ? rewriteTsToM3u8(url) : url;

  // A newer load supersedes this one while it waits for the receiver.
  const mine = ++castLoadSequence;
  while (castLoadInFlight) {
    await sleep(CAST_WAIT_MS);
    if (castLoadSequence !== mine) return { success: true };
  }
  if (castLoadSequence !== mine) return { success: true };

  castLoadInFlight = true;
  try {
    await invoke('cast_stop').catch(() => invoke('cast_pause').catch(ignore));
    let resolved = requested;
    try {
      const answer = await invoke<unknown>('cast_resolve_url', { url: requested, userAgent });
      if (typeof answer === 'string' && answer !== '') resolved = rewrite ? rewriteTsToM3u8(answer) : answer;
    } catch {
      // The receiver gets the link as it is.
    }
    await invoke('cast_load_media', {
      url: resolved,
      title: castMetadata.title,
      subtitle: castMetadata.subtitle,
      mimeType: castMimeType(resolved, requested),
    });
    return { success: true };
  } catch (error) {
    return { success: false, error: failureText(error, 'player:failedToCastMedia', 'Failed to cast media') };
  } finally {
    castLoadInFlight = false;
  }
}

// While casting, controls go to the receiver; when that fails, to the player.
async function castOrPlayer(
  castCommand: string,
  castArgs: Record<string, unknown> | undefined,
  playerCommand: string,
  playerArgs?: Record<string, unknown>,
): Promise<unknown> {
  if (casting) {
    try {
      return await invoke(castCommand, castArgs);
    } catch {
      // Falls through to the local player.
    }
  }
  return invoke(playerCommand, playerArgs);
}

// ---------------------------------------------------------------- subtitles

export const ZELMO_VOLUME_KEY = 'zelmo_volume';
const BASE_SUBTITLE_SIZE = 35;

export type SubAssOverride = 'no' | 'scale' | 'force' | 'strip';

export function resolveSubAssOverride(value: unknown): SubAssOverride {
  return value === 'no' || value === 'scale' || value === 'force' ? value : 'strip';
}

/** The user's last subtitle choice, read by the player's automatic subtitle selection. */
export interface SubtitleIntent {
  trackId: number | null;
  at: number;
}
let subtitleIntent: SubtitleIntent | null = null;

export function getUserSubtitleIntent(): SubtitleIntent | null {
  return subtitleIntent;
}

/** A colour "#rrggbb" as the player's slash-joined fractions with the given alpha. */
export function subtitleColorFractions(hex: string, alpha: number): string {
  const digits = hex.replace(/^#/, '');
  const channel = (at: number) => parseInt(digits.slice(at, at + 2), 16) / 255;
  return [channel(0), channel(2), channel(4), alpha].map((n) => String(n)).join('/');
}

function subtitleSettings(): Partial<SubtitleSettings> {
  return useSettingsStore.getState().subtitleSettings ?? {};
}

function subtitleScale(size: number, mode: SubAssOverride): number {
  return mode === 'scale' ? Math.min(3, Math.max(0.2, size / BASE_SUBTITLE_SIZE)) : 1;
}

function setPropertyQuietly(name: string, value: unknown): Promise<void> {
  return invoke('mpv_set_property', { name, value }).then(ignore, ignore);
}

function alignment(value: unknown): string {
  return value === 'left' || value === 'right' ? value : 'center';
}

async function applySubtitleStyle(): Promise<void> {
  const s = subtitleSettings();
  const size = s.defaultSize || BASE_SUBTITLE_SIZE;
  const mode = resolveSubAssOverride(s.subAssOverride);
  await setPropertyQuietly('sub-font-size', size);
  await setPropertyQuietly('sub-scale', subtitleScale(size, mode));
  await setPropertyQuietly('sub-ass-override', mode);
  await setPropertyQuietly('sub-ass-scale-with-window', true);
  if (s.subColor) await setPropertyQuietly('sub-color', s.subColor);
  if (s.subBackgroundEnabled === true && s.subBackgroundColor) {
    await setPropertyQuietly(
      'sub-back-color',
      subtitleColorFractions(s.subBackgroundColor, (s.subBackgroundOpacity ?? 80) / 100),
    );
    await setPropertyQuietly('sub-border-style', 'background-box');
  } else if (s.subBackgroundEnabled === false) {
    await setPropertyQuietly('sub-back-color', subtitleColorFractions(s.subBackgroundColor || '#000000', 0));
    await setPropertyQuietly('sub-border-style', 'outline-and-shadow');
  }
  if (s.subOutlineColor) await setPropertyQuietly('sub-border-color', s.subOutlineColor);
  if (s.subVerticalOffset !== undefined) {
    await setPropertyQuietly('sub-pos', Math.min(100, Math.max(0, s.subVerticalOffset)));
  }
  await setPropertyQuietly('sub-align-x', alignment(s.subAlign));
}

// ---------------------------------------------------------------- audio, HDR, aspect

const AUDIO_PROFILE_FILTERS: Record<string, string> = {
  bass: 'lavfi=[bass=g=7:f=110:w=0.6]',
  voice: 'lavfi=[equalizer=f=300:t=q:w=1:g=-3,equalizer=f=2800:t=q:w=1:g=5]',
  'bass-reduce': 'lavfi=[bass=g=-8:f=110:w=0.6]',
  night: 'lavfi=[acompressor=ratio=3:threshold=-20dB:attack=20:release=300:makeup=4dB]',
};

export interface AudioSettings {
  audioNormalize?: boolean;
  audioProfile?: string;
  audioDownmixStereo?: boolean;
  audioMaxVolume?: number;
  audioDevice?: string;
}

export function buildAudioFilterString(s: AudioSettings): string {
  const filters: string[] = [];
  if (s.audioNormalize === true) filters.push('dynaudnorm=f=500:g=31:p=0.9:m=4');
  if (s.audioProfile !== undefined && Object.hasOwn(AUDIO_PROFILE_FILTERS, s.audioProfile)) {
    filters.push(AUDIO_PROFILE_FILTERS[s.audioProfile]);
  }
  if (filters.length > 0) filters.push('lavfi=[alimiter=limit=0.97]');
  return filters.join(',');
}

async function applyAudioSettings(s: AudioSettings): Promise<void> {
  await setPropertyQuietly('af', buildAudioFilterString(s));
  if (s.audioDownmixStereo !== undefined) {
    await setPropertyQuietly('audio-channels', s.audioDownmixStereo === true ? 'stereo' : 'auto');
  }
  if (s.audioMaxVolume !== undefined) await setPropertyQuietly('volume-max', s.audioMaxVolume);
  if (s.audioDevice !== undefined) await setPropertyQuietly('audio-device', s.audioDevice);
}

const HDR_PROPERTIES: [string, string, string][] = [
  ['tone-mapping', 'spline', 'auto'],
  ['gamut-mapping-mode', 'perceptual', 'auto'],
  ['hdr-compute-peak', 'yes', 'auto'],
  ['hdr-contrast-recovery', '0.30', '0'],
  ['hdr-peak-percentile', '99.995', '0'],
  ['dither-depth', 'auto', 'auto'],
  ['target-trc', 'bt.1886', 'auto'],
  ['target-prim', 'bt.709', 'auto'],
  ['target-colorspace-hint', 'yes', 'yes'],
];

async function applyHdrSettings(on: boolean): Promise<void> {
  for (const [name, whenOn, whenOff] of HDR_PROPERTIES) await setPropertyQuietly(name, on ? whenOn : whenOff);
}

const ASPECT_MODES: Record<string, [number | string, number, boolean]> = {
  fit: [-1, 0, true],
  fill: [-1, 1, true],
  stretch: [-1, 0, false],
  '4:3': ['4:3', 0, true],
  '16:9': ['16:9', 0, true],
};

export async function applyAspectRatio(mode: string): Promise<void> {
  if (!Object.hasOwn(ASPECT_MODES, mode)) return;
  const [aspect, panscan, keepaspect] = ASPECT_MODES[mode];
  await invoke('mpv_set_properties', {
    properties: [
      ['video-aspect-override', aspect],
      ['panscan', panscan],
      ['keepaspect', keepaspect],
    ],
  });
}

export function getAspectRatioLabel(mode: string): string {
  if (mode === '4:3' || mode === '16:9') return mode;
  return mode.charAt(0).toUpperCase() + mode.slice(1);
}

// ---------------------------------------------------------------- window and fullscreen

const MAIN = { label: 'main' };
const windowCommand = <T = null>(name: string, args: Record<string, unknown> = {}) =>
  invoke<T>(`plugin:window|${name}`, { ...MAIN, ...args });

let maximizedBeforeFullscreen: boolean | undefined;

async function enterFullscreen(): Promise<void> {
  maximizedBeforeFullscreen = await windowCommand<boolean>('is_maximized').catch(() => false);
  try {
    await invoke('mpv_toggle_fullscreen', { restoreToMaximized: false });
  } catch {
    await windowCommand('set_fullscreen', { value: true });
  }
}

async function leaveFullscreen(restoreToMaximized: boolean): Promise<void> {
  try {
    await invoke('mpv_toggle_fullscreen', { restoreToMaximized });
  } catch {
    await windowCommand('set_fullscreen', { value: false });
    if (restoreToMaximized) await windowCommand('maximize');
  }
}

async function toggleFullscreen(): Promise<void> {
  if (!(await windowCommand<boolean>('is_fullscreen'))) {
    await enterFullscreen();
    return;
  }
  const restore = maximizedBeforeFullscreen === true;
  maximizedBeforeFullscreen = undefined;
  await leaveFullscreen(restore);
}

async function setFullscreen(on: boolean, options: { restoreMaximized?: boolean } = {}): Promise<void> {
  const isFullscreen = await windowCommand<boolean>('is_fullscreen');
  if (isFullscreen === on) return;
  if (on) {
    await enterFullscreen();
    return;
  }
  const restore = options.restoreMaximized ?? maximizedBeforeFullscreen === true;
  maximizedBeforeFullscreen = undefined;
  await leaveFullscreen(restore);
  if (!restore) {
    await sleep(50);
    if (await windowCommand<boolean>('is_maximized').catch(() => false)) await windowCommand('unmaximize');
  }
}

// ---------------------------------------------------------------- volume

function rememberVolume(value: unknown): void {
  try {
    window.localStorage.setItem(ZELMO_VOLUME_KEY, String(value));
  } catch {
    // Only the next start's volume depends on it.
  }
  window.storage?.updateSettings({ savedVolume: Number(value) }).catch(ignore);
}

function startVolume(): number | null {
  try {
    const text = window.localStorage.getItem(ZELMO_VOLUME_KEY);
    if (text === null || !/^\d+$/.test(text.trim())) return null;
    const volume = Number(text);
    return volume <= 100 ? volume : null;
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------- application close

export const CLOSE_REQUESTED_EVENT = 'zelmo://close-requested';

let appCloseCallback: (() => unknown) | null = null;
let closeListenerInstalled = false;

/**
 * What the page does on the main window's close request. The close callback
 * and the pending settings run also when the window only goes to the tray.
 */
export async function handleAppCloseRequest(): Promise<{ preventClose: boolean }> {
  let preventClose = false;
  try {
    preventClose = (await readSettings()).minimizeToTray === true;
  } catch {
    // The desktop decides on its own then.
  }
  try {
    await appCloseCallback?.();
  } catch {
    // A failed progress save must not keep the window open.
  }
  await flushDebouncedSettings().catch(ignore);
  return { preventClose };
}

export function initAppCloseListener(): void {
  if (closeListenerInstalled) return;
  closeListenerInstalled = true;
  listen(CLOSE_REQUESTED_EVENT, () => void handleAppCloseRequest()).catch(() => {
    closeListenerInstalled = false;
  });
}

export function registerOnAppClose(fn: () => unknown): void {
  appCloseCallback = fn;
  initAppCloseListener();
}

export function unregisterOnAppClose(): void {
  appCloseCallback = null;
}

// ---------------------------------------------------------------- Bridge

export const Bridge = {
  // Player
  async initMpv(timeshiftEnabled: boolean, cacheBytes: number): Promise<unknown> {
    const args: string[] = [];
    if (timeshiftEnabled === true && typeof cacheBytes === 'number' && cacheBytes > 0) {
      args.push('--cache=yes', `--demuxer-max-back-bytes=${cacheBytes}`);
    }
    const volume = startVolume();
    if (volume !== null) args.push(`--volume=${volume}`);
    return invoke('init_mpv', { args });
  },
  async loadVideo(url: string, userAgent?: string): Promise<Done | Failure> {
    if (casting) return castLoad(url, userAgent);
    try {
      await invoke('mpv_load', { url });
      return { success: true };
    } catch (error) {
      return { success: false, error: failureText(error, 'player:unknownError', 'Unknown error') };
    }
  },
  play: () => castOrPlayer('cast_play', undefined, 'mpv_play'),
  pause: () => castOrPlayer('cast_pause', undefined, 'mpv_pause'),
  resume: () => castOrPlayer('cast_play', undefined, 'mpv_resume'),
  stop: () => castOrPlayer('cast_pause', undefined, 'mpv_stop'),
  seek: (seconds: number | string) =>
    castOrPlayer('cast_seek', { seconds: Number(seconds) }, 'mpv_seek', { seconds: Number(seconds) }),
  toggleMute: () => castOrPlayer('cast_toggle_mute', undefined, 'mpv_toggle_mute'),
  setVolume(volume: number | string): Promise<unknown> {
    rememberVolume(volume);
    return castOrPlayer('cast_set_volume', { level: Number(volume) / 100 }, 'mpv_set_volume', {
      volume: Number(volume),
    });
  },
  setProperty(name: string, value: unknown): Promise<unknown> {
    if (name === 'volume' && Number.isFinite(Number(value)) && value !== '' && value !== null) rememberVolume(value);
    return invoke('mpv_set_property', { name, value });
  },
  setProperties: (properties: Record<string, unknown>) =>
    invoke('mpv_set_properties', { properties: Object.entries(properties) }),
  getProperty: (name: string) => invoke('mpv_get_property', { name }),
  cycleAudio: () => invoke('mpv_cycle_audio'),
  toggleStats: () => invoke('mpv_toggle_stats'),
  stopLocalVideo: () => invoke('mpv_stop'),
  async getTrackList(): Promise<unknown> {
    return (await invoke<unknown>('mpv_get_track_list')) || [];
  },
  setAudioTrack: (id: number | string) => invoke('mpv_set_audio', { id }),
  addSubtitleFile: (filePath: string, flag?: string, title?: string, lang?: string) =>
    invoke('mpv_add_subtitle', { filePath, flag, title, lang }),
  removeSubtitleFile: (filePath: string) => invoke('mpv_remove_subtitle', { filePath }),
  getMpvLog: (tail = 400) => invoke('mpv_get_log', { tail }),
  setMpvVerboseLogging: (enabled: boolean) => invoke('mpv_set_verbose_logging', { enabled }),

  // Subtitles
  cycleSubtitle(): Promise<unknown> {
    subtitleIntent = { trackId: null, at: Date.now() };
    return invoke('mpv_cycle_sub');
  },
  async setSubtitleTrack(id: number, options: { userInitiated?: boolean } = {}): Promise<unknown> {
    if (options.userInitiated === true) subtitleIntent = { trackId: id, at: Date.now() };
    const answer = await invoke('mpv_set_subtitle', { id });
    if (id <= 0) {
      await setPropertyQuietly('sub-visibility', false);
      return answer;
    }
    await setPropertyQuietly('sub-visibility', true);
    await applySubtitleStyle();
    return answer;
  },
  setSubtitleDelay: (value: number) => invoke('mpv_set_property', { name: 'sub-delay', value }),
  setSubtitleScale: (value: number) => invoke('mpv_set_property', { name: 'sub-scale', value }),
  setSubtitleColor: (value: string) => invoke('mpv_set_property', { name: 'sub-color', value }),
  setSubtitleBorderColor: (value: string) => invoke('mpv_set_property', { name: 'sub-border-color', value }),
  setSubtitleBorderStyle: (value: string) => invoke('mpv_set_property', { name: 'sub-border-style', value }),
  // The opacity travels with the background colour.
  setSubtitleBackOpacity: (_opacity?: number) => Promise.resolve(),
  async setSubtitleSize(size: number): Promise<void> {
    const mode = resolveSubAssOverride(subtitleSettings().subAssOverride);
    await setPropertyQuietly('sub-font-size', size);
    await setPropertyQuietly('sub-scale', subtitleScale(size || BASE_SUBTITLE_SIZE, mode));
    await setPropertyQuietly('sub-ass-override', mode);
    await setPropertyQuietly('sub-ass-scale-with-window', true);
  },
  setSubAssOverride: (value: string) =>
    invoke('mpv_set_property', { name: 'sub-ass-override', value: resolveSubAssOverride(value) }),
  async setSubtitlePos(position: number): Promise<void> {
    await setPropertyQuietly('sub-ass-override', resolveSubAssOverride(subtitleSettings().subAssOverride));
    await setPropertyQuietly('sub-pos', position);
  },
  async setSubtitleAlign(align: string): Promise<void> {
    await setPropertyQuietly('sub-ass-override', resolveSubAssOverride(subtitleSettings().subAssOverride));
    await setPropertyQuietly('sub-align-x', alignment(align));
  },
  setSubtitleBackColor: (hex: string, opacity = 100) =>
    invoke('mpv_set_property', { name: 'sub-back-color', value: subtitleColorFractions(hex, opacity / 100) }),
  buildAudioFilterString,
  applyAudioSettings,
  applyHdrSettings,
  applyAspectRatio,
  getAspectRatioLabel,
  toggleFullscreen,
  setFullscreen,

  // Pop-out player
  popoutOpen: (url: string, alwaysOnTop = false, customParams = '') =>
    invoke('popout_open', { url, alwaysOnTop, customParams }),
  popoutLoad: (url: string) => invoke('popout_load', { url }),
  popoutStop: () => invoke('popout_stop'),
  popoutClose: () => invoke('popout_close'),
  popoutSetProperty: (property: string, value: unknown) => invoke('popout_set_property', { property, value }),
  popoutSetAlwaysOnTop: (onTop: boolean) => invoke('popout_set_always_on_top', { onTop }),
  popoutIsRunning: () => invoke<boolean>('popout_is_running'),
  popoutTogglePause: () => invoke('popout_toggle_pause'),
  popoutToggleFullscreen: () => invoke('popout_toggle_fullscreen'),
  popoutSeek: (seconds: number) => invoke('popout_seek', { seconds }),
  popoutGetParamsDebug: () => invoke('popout_get_params_debug'),

  // External players and diagnostics
  openExternalPlayer: (playerPath: string, url: string) => invoke('spawn_external_player', { playerPath, url }),
  openExternalPlayerWithArgs: (playerPath: string, args: string[]) =>
    invoke('spawn_external_player_with_args', { playerPath, args }),
  openExternalPlayerReuse: (playerPath: string, url: string) =>
    invoke('spawn_external_player_reuse', { playerPath, url }),
  killExternalPlayer: () => invoke('kill_external_player'),
  getSupportBundle: (maxLines = 1200) => invoke('get_support_bundle', { maxLines }),

  // Main window
  minimize: () => windowCommand('minimize'),
  async toggleMaximize(): Promise<void> {
    await windowCommand((await windowCommand<boolean>('is_maximized')) ? 'unmaximize' : 'maximize');
  },
  close: () => windowCommand('close'),
  startDragging: () => windowCommand('start_dragging'),
  isFullscreen: () => windowCommand<boolean>('is_fullscreen'),
  isMaximized: () => windowCommand<boolean>('is_maximized'),
  // Keeping a separate video window glued to the main one is needed on macOS
  // only; this build never runs there.
  syncWindow: () => Promise.resolve(),
  initWindowSync: () => Promise.resolve(),
  stopWindowSync: () => undefined,

  // Cast state
  setIsCasting(on: boolean): void {
    casting = on === true;
  },
  getIsCasting: () => casting,
  setCastMetadata(title: string, subtitle: string): void {
    castMetadata = { title, subtitle };
  },
  getCastMetadata: () => ({ ...castMetadata }),

  relaunchApp: () => invoke('plugin:process|restart', {}),
  rewriteTsToM3u8,
  resolveSubAssOverride,
  debouncedUpdateSettings,
  flushDebouncedSettings,
  registerOnAppClose,
  unregisterOnAppClose,
  initAppCloseListener,
};

// ---------------------------------------------------------------- window.mpv

function buildMpv() {
  const nothing = () => undefined;
  return {
    init: Bridge.initMpv,
    load: Bridge.loadVideo,
    pause: Bridge.pause,
    resume: Bridge.resume,
    stop: Bridge.stop,
    seek: Bridge.seek,
    setVolume: Bridge.setVolume,
    cycleAudio: Bridge.cycleAudio,
    cycleSubtitle: Bridge.cycleSubtitle,
    toggleMute: Bridge.toggleMute,
    toggleStats: Bridge.toggleStats,
    toggleFullscreen: Bridge.toggleFullscreen,
    getTrackList: Bridge.getTrackList,
    setAudioTrack: Bridge.setAudioTrack,
    setSubtitleTrack: Bridge.setSubtitleTrack,
    addSubtitleFile: Bridge.addSubtitleFile,
    removeSubtitleFile: Bridge.removeSubtitleFile,
    setSubtitleDelay: Bridge.setSubtitleDelay,
    setSubtitleSize: Bridge.setSubtitleSize,
    setSubtitleScale: Bridge.setSubtitleScale,
    setSubAssOverride: Bridge.setSubAssOverride,
    setSubtitleColor: Bridge.setSubtitleColor,
    setSubtitleBackColor: Bridge.setSubtitleBackColor,
    setSubtitleBackOpacity: Bridge.setSubtitleBackOpacity,
    setSubtitleBorderColor: Bridge.setSubtitleBorderColor,
    setSubtitleBorderStyle: Bridge.setSubtitleBorderStyle,
    setSubtitlePos: Bridge.setSubtitlePos,
    setSubtitleAlign: Bridge.setSubtitleAlign,
    buildAudioFilterString: Bridge.buildAudioFilterString,
    applyAudioSettings: Bridge.applyAudioSettings,
    applyHdrSettings: Bridge.applyHdrSettings,
    setProperty: Bridge.setProperty,
    setProperties: Bridge.setProperties,
    getProperty: Bridge.getProperty,
    popoutOpen: Bridge.popoutOpen,
    popoutLoad: Bridge.popoutLoad,
    popoutStop: Bridge.popoutStop,
    popoutClose: Bridge.popoutClose,
    popoutSetProperty: Bridge.popoutSetProperty,
    popoutSetAlwaysOnTop: Bridge.popoutSetAlwaysOnTop,
    popoutIsRunning: Bridge.popoutIsRunning,
    // Kept for callers written for an event-emitting player object; player
    // state reaches the interface through player events instead.
    destroy: nothing,
    onError: nothing,
    removeAllListeners: nothing,
    on: nothing,
    off: nothing,
    getDuration: () => 0,
    getPosition: () => 0,
    getVolume: () => 100,
    getMuted: () => false,
    getPaused: () => false,
  };
}

export type MpvBridge = ReturnType<typeof buildMpv>;

// ---------------------------------------------------------------- window.fetchProxy

export const REQUEST_CANCELLED = 'Request cancelled';

function headerPairs(headers: HeadersInit | undefined): [string, string][] {
  if (headers === undefined) return [];
  if (typeof Headers !== 'undefined' && headers instanceof Headers) return [...headers.entries()];
  if (Array.isArray(headers)) return headers.map(([name, value]) => [String(name), String(value)]);
  return Object.entries(headers).map(([name, value]) => [name, String(value)]);
}

function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(binary);
}

function base64ToBytes(base64: string): Uint8Array {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function bodyToBase64(body: FetchOptions['body']): string | null {
  if (body === undefined || body === null) return null;
  if (typeof body === 'string') return bytesToBase64(new TextEncoder().encode(body));
  if (body instanceof URLSearchParams) return bytesToBase64(new TextEncoder().encode(body.toString()));
  if (body instanceof Uint8Array) return bytesToBase64(body);
  return bytesToBase64(new Uint8Array(body));
}

interface HttpAnswer {
  status: number;
  statusText: string;
  body: Uint8Array | null;
}

// One request through the desktop's HTTP plugin. An abort ends it at once
// and tells the desktop to stop the transfer.
async function sendThroughDesktop(url: string, options: FetchOptions, readBody: (status: number) => boolean): Promise<HttpAnswer> {
  const signal = options.signal;
  if (signal?.aborted) throw new Error(REQUEST_CANCELLED);
  let onAbort: () => void = ignore;
  const aborted = new Promise<never>((_, reject) => {
    onAbort = () => reject(new Error(REQUEST_CANCELLED));
  });
  aborted.catch(ignore);
  const cancels: (() => void)[] = [];
  const abortListener = () => {
    for (const cancel of cancels) cancel();
    onAbort();
  };
  signal?.addEventListener('abort', abortListener, { once: true });
  const step = <T>(work: Promise<T>) => Promise.race([work, aborted]);
  try {
    const requestRid = await step(
      httpFetch({
        method: (options.method ?? 'GET').toUpperCase(),
        url,
        headers: headerPairs(options.headers),
        data: bodyToBase64(options.body),
      }),
    );
    cancels.push(() => void httpFetchCancel(requestRid).catch(ignore));
    if (signal?.aborted) abortListener();
    const head = await step(httpFetchSend(requestRid));
    if (!readBody(head.status)) {
      void httpFetchCancelBody(head.rid).catch(ignore);
      return { status: head.status, statusText: head.statusText, body: null };
    }
    cancels.push(() => void httpFetchCancelBody(head.rid).catch(ignore));
    const chunks: Uint8Array[] = [];
    let length = 0;
    for (;;) {
      const [chunk, done] = await step(httpFetchReadBody(head.rid));
      if (chunk) {
        const bytes = base64ToBytes(chunk);
        chunks.push(bytes);
        length += bytes.length;
      }
      if (done) break;
    }
    const body = new Uint8Array(length);
    let offset = 0;
    for (const chunk of chunks) {
      body.set(chunk, offset);
      offset += chunk.length;
    }
    return { status: head.status, statusText: head.statusText, body };
  } finally {
    signal?.removeEventListener('abort', abortListener);
  }
}

function messageOf(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export const fetchProxy: FetchProxy = {
  async fetch(url, options = {}) {
    try {
      const answer = await sendThroughDesktop(url, options, () => true);
      const text = new TextDecoder().decode(answer.body ?? new Uint8Array());
      return {
        data: {
          ok: answer.status >= 200 && answer.status <= 299,
          status: answer.status,
          statusText: answer.statusText,
          text,
          json: () => JSON.parse(text),
        },
      };
    } catch (error) {
      return { error: messageOf(error) };
    }
  },
  async fetchBinary(url, options = {}) {
    try {
      const ok = (status: number) => status >= 200 && status <= 299;
      const answer = await sendThroughDesktop(url, options, ok);
      if (!ok(answer.status)) return { error: `HTTP ${answer.status}`, success: false };
      return { data: answer.body ?? new Uint8Array(), success: true };
    } catch (error) {
      return { error: messageOf(error), success: false };
    }
  },
};

// ---------------------------------------------------------------- start

/**
 * Installs the page objects. `window.mpv` and `window.debug` follow once the
 * debug switches have been read from the settings file; until then callers
 * find `window.mpv` absent.
 */
export function initPolyfills(): Promise<void> {
  if (window.__polyfillsInitialized) return Promise.resolve();
  window.__polyfillsInitialized = true;
  window.storage = storage;
  return (async () => {
    let settings: SettingsPatch = {};
    try {
      settings = await readSettings();
    } catch {
      // Both switches stay off.
    }
    debugLoggingEnabled = settings.debugLoggingEnabled === true;
    addonSubtitleTraceEnabled = settings.addonSubtitleTraceEnabled === true;
    window.__debugLoggingEnabled = debugLoggingEnabled;
    window.debug = { ...(window.debug ?? {}), ...debugMembers };
    window.mpv = buildMpv();
  })();
}

export const polyfillsReady = initPolyfills();
window.fetchProxy = fetchProxy;
