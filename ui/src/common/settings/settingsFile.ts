// The settings file `.settings.dat` as the page sees it: `settings` and
// `sources` written through one queue, and the local-storage mirror
// `app-settings` that can be read synchronously while the page is built.
import { loadStore, type KeyValueStore } from '../../bridge/store';
import type { PlaylistSource, SettingsPatch } from '../../bridge/windowObjects';
import { mirrorSafePatch } from './secrets';

export const SETTINGS_FILE = '.settings.dat';
export const MIRROR_KEY = 'app-settings';
export const SETTINGS_DEBOUNCE_MS = 300;

export type { PlaylistSource, SettingsPatch };

let storePromise: Promise<KeyValueStore> | null = null;

// Opened on first use and kept for the page's life; a failed open is not
// remembered, so the next use tries again.
function settingsStore(): Promise<KeyValueStore> {
  if (storePromise === null) {
    storePromise = loadStore(SETTINGS_FILE);
    storePromise.catch(() => {
      storePromise = null;
    });
  }
  return storePromise;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export async function readSettings(): Promise<SettingsPatch> {
  const value = await (await settingsStore()).get('settings');
  return isPlainObject(value) ? value : {};
}

export const SETTINGS_READ_CACHE_MS = 10_000;
let cachedRead: { startedAt: number; read: Promise<SettingsPatch> } | null = null;

/**
 * One read of the settings shared by the start-up steps that all want it:
 * the same pending or finished read is handed out for ten seconds after it
 * started.
 */
export function readSettingsCached(): Promise<SettingsPatch> {
  const now = Date.now();
  if (cachedRead === null || now - cachedRead.startedAt >= SETTINGS_READ_CACHE_MS) {
    cachedRead = { startedAt: now, read: readSettings() };
  }
  return cachedRead.read;
}

export async function readSources(): Promise<PlaylistSource[]> {
  const value = await (await settingsStore()).get('sources');
  return Array.isArray(value) ? (value as PlaylistSource[]) : [];
}

// Each write starts after the previous one has settled and reads the current
// value inside its own turn, so two writes never lose each other.
let queueTail: Promise<unknown> = Promise.resolve();

function queued<T>(write: () => Promise<T>): Promise<T> {
  const run = queueTail.then(write);
  queueTail = run.then(
    () => undefined,
    () => undefined,
  );
  return run;
}

export function readMirror(): SettingsPatch | null {
  try {
    const text = window.localStorage.getItem(MIRROR_KEY);
    if (text === null) return null;
    const parsed: unknown = JSON.parse(text);
    return isPlainObject(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

/** Shallow-merges the storable part of `patch` into the mirror; any failure leaves the mirror as it was. */
export function mergeIntoMirror(patch: SettingsPatch): void {
  try {
    const merged = { ...(readMirror() ?? {}), ...mirrorSafePatch(patch) };
    window.localStorage.setItem(MIRROR_KEY, JSON.stringify(merged));
  } catch {
    // A full or blocked page storage only costs the fast first paint.
  }
}

export function updateSettings(patch: SettingsPatch): Promise<void> {
  mergeIntoMirror(patch);
  return queued(async () => {
    const store = await settingsStore();
    const current = await store.get('settings');
    await store.set('settings', { ...(isPlainObject(current) ? current : {}), ...patch });
    await store.save();
  });
}

export function saveSource(source: PlaylistSource): Promise<void> {
  return queued(async () => {
    const store = await settingsStore();
    const current = await store.get('sources');
    const sources = Array.isArray(current) ? [...(current as PlaylistSource[])] : [];
    const at = sources.findIndex((entry) => entry?.id === source.id);
    if (at >= 0) sources[at] = source;
    else sources.push(source);
    await store.set('sources', sources);
    await store.save();
  });
}

export function deleteSource(id: string): Promise<void> {
  return queued(async () => {
    const store = await settingsStore();
    const current = await store.get('sources');
    const sources = Array.isArray(current) ? (current as PlaylistSource[]) : [];
    await store.set(
      'sources',
      sources.filter((entry) => entry?.id !== id),
    );
    await store.save();
  });
}

// A failed write the user asked for must reach the user; the toast system
// hooks in here, and the settings model keeps the last failure in its state.
export type SettingsWriteFailureListener = (error: unknown, keys: string[]) => void;
const failureListeners = new Set<SettingsWriteFailureListener>();

export function onSettingsWriteFailure(listener: SettingsWriteFailureListener): () => void {
  failureListeners.add(listener);
  return () => failureListeners.delete(listener);
}

export function reportSettingsWriteFailure(error: unknown, keys: string[]): void {
  for (const listener of failureListeners) {
    try {
      listener(error, keys);
    } catch {
      // One broken listener must not hide the failure from the others.
    }
  }
}

let pendingPatch: SettingsPatch = {};
let pendingTimer: ReturnType<typeof setTimeout> | null = null;

function writePending(): Promise<void> {
  const patch = pendingPatch;
  pendingPatch = {};
  if (Object.keys(patch).length === 0) return Promise.resolve();
  return updateSettings(patch).catch((error: unknown) => reportSettingsWriteFailure(error, Object.keys(patch)));
}

/** Collects patches and writes their union once, 300 ms after the last one. */
export function debouncedUpdateSettings(patch: SettingsPatch): void {
  pendingPatch = { ...pendingPatch, ...patch };
  if (pendingTimer !== null) clearTimeout(pendingTimer);
  pendingTimer = setTimeout(() => {
    pendingTimer = null;
    void writePending();
  }, SETTINGS_DEBOUNCE_MS);
}

/** Writes a collected patch at once; run when the application closes. */
export function flushDebouncedSettings(): Promise<void> {
  if (pendingTimer !== null) clearTimeout(pendingTimer);
  pendingTimer = null;
  return writePending();
}
