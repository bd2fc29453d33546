// The one client of the addon protocol: every catalogue, meta, stream and
// subtitle request of the interface goes through here. It holds no addon list:
// callers pass the addons from their own store.
import { invoke } from '../bridge';
import { LogLevel } from '../bridge/log';
import { localizeNativeError } from '../i18n';
import { addonManifestUrl, addonResourceUrl, splitAddonUrl, type AddonExtra } from './addonUrls';
import { logSub } from './subtitleTrace';

export type JsonRecord = Record<string, unknown>;

export interface AddonManifest extends JsonRecord {
  id?: string;
  name?: string;
  resources?: (string | { name?: string })[];
}

export interface InstalledAddon {
  id: string;
  baseUrl: string;
  manifest: AddonManifest;
  installedAt: number;
  enabled?: boolean;
  isDefault?: boolean;
}

export type AddonStream = JsonRecord & { addonName: string };
export type AddonSubtitle = JsonRecord & { addonName: string };

const MANIFEST_LIFETIME_MS = 300_000;
// Addon URLs carry user configuration, so many distinct keys can pile up over
// a long session; the oldest go first.
const MANIFEST_CACHE_LIMIT = 200;

const manifestCache = new Map<string, { manifest: AddonManifest; fetchedAt: number }>();
const catalogCache = new Map<string, JsonRecord>();
const catalogInFlight = new Map<string, Promise<JsonRecord>>();
const metaCache = new Map<string, JsonRecord>();
const metaInFlight = new Map<string, Promise<JsonRecord | null>>();

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function fetchAddonJson(url: string): Promise<unknown> {
  const proxy = window.fetchProxy;
  if (!proxy) {
    const answer = await fetch(url);
    if (!answer.ok) throw new Error(`HTTP ${answer.status} for ${url}`);
    return answer.json();
  }
  let answer;
  try {
    answer = await proxy.fetch(url, { headers: { Accept: 'application/json' } });
  } catch (error) {
    throw new Error(localizeNativeError(errorText(error)) || errorText(error));
  }
  if (answer.error) throw new Error(localizeNativeError(answer.error) || answer.error);
  const data = answer.data;
  if (!data) throw new Error(`Failed to fetch ${url}`);
  if (data.status < 200 || data.status > 299) throw new Error(`HTTP ${data.status} for ${url}`);
  return JSON.parse(data.text) as unknown;
}

function isRecord(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function addonHasResource(addon: InstalledAddon, resource: string): boolean {
  const resources = addon.manifest?.resources;
  if (!Array.isArray(resources)) return false;
  return resources.some((entry) => entry === resource || (isRecord(entry) && entry.name === resource));
}

function addonName(addon: InstalledAddon): string {
  return typeof addon.manifest?.name === 'string' ? addon.manifest.name : addon.id;
}

export async function fetchAddonManifest(url: string): Promise<AddonManifest> {
  const key = addonManifestUrl(url);
  const now = Date.now();
  for (const [cached, entry] of manifestCache) {
    if (now - entry.fetchedAt >= MANIFEST_LIFETIME_MS) manifestCache.delete(cached);
  }
  const hit = manifestCache.get(key);
  if (hit) return hit.manifest;
  const manifest = (await fetchAddonJson(key)) as AddonManifest;
  manifestCache.delete(key);
  manifestCache.set(key, { manifest, fetchedAt: Date.now() });
  while (manifestCache.size > MANIFEST_CACHE_LIMIT) {
    const oldest = manifestCache.keys().next().value as string;
    manifestCache.delete(oldest);
  }
  return manifest;
}

function catalogUrl(url: string, type: string, catalogId: string, extra?: AddonExtra): string {
  return addonResourceUrl(url, 'catalog', type, catalogId, extra);
}

export function peekAddonCatalog(url: string, type: string, catalogId: string, extra?: AddonExtra): JsonRecord | undefined {
  return catalogCache.get(catalogUrl(url, type, catalogId, extra));
}

export function fetchAddonCatalog(url: string, type: string, catalogId: string, extra?: AddonExtra): Promise<JsonRecord> {
  const requestUrl = catalogUrl(url, type, catalogId, extra);
  const cached = catalogCache.get(requestUrl);
  if (cached) return Promise.resolve(cached);
  const pending = catalogInFlight.get(requestUrl);
  if (pending) return pending;
  const request = fetchAddonJson(requestUrl).then(
    (answer) => {
      const response = isRecord(answer) ? answer : {};
      catalogCache.set(requestUrl, response);
      return response;
    },
    (error: unknown) => {
      catalogInFlight.delete(requestUrl);
      throw error;
    },
  );
  catalogInFlight.set(requestUrl, request);
  return request;
}

const ERROR_TITLE = /aio\s*streams?\s*[-\u2013\u2014]\s*error/i;

export function isErrorTitle(name: unknown): boolean {
  if (typeof name !== 'string' || name.trim() === '') return true;
  return name.includes('\u274C') || ERROR_TITLE.test(name);
}

async function lookUpMeta(addons: InstalledAddon[], type: string, id: string): Promise<JsonRecord | null> {
  for (const addon of addons) {
    if (!addonHasResource(addon, 'meta')) continue;
    try {
      const answer = await fetchAddonJson(addonResourceUrl(addon.baseUrl, 'meta', type, id));
      const meta = isRecord(answer) ? answer.meta : undefined;
      if (isRecord(meta) && !isErrorTitle(meta.name)) return meta;
    } catch {
      // An addon that fails or does not know the title leaves it to the next one.
    }
  }
  return null;
}

export function fetchAddonMeta(addons: InstalledAddon[], type: string, id: string): Promise<JsonRecord | null> {
  const key = `${type}:${id}`;
  const cached = metaCache.get(key);
  if (cached) return Promise.resolve(cached);
  const pending = metaInFlight.get(key);
  if (pending) return pending;
  const lookUp = lookUpMeta(addons, type, id).then((meta) => {
    if (meta) metaCache.set(key, meta);
    else metaInFlight.delete(key);
    return meta;
  });
  metaInFlight.set(key, lookUp);
  return lookUp;
}

/** Every addon offering the resource at once; answers are tagged and kept in arrival order. */
async function askAll<T extends JsonRecord>(
  addons: InstalledAddon[],
  resource: 'stream' | 'subtitles',
  listKey: 'streams' | 'subtitles',
  type: string,
  id: string,
  extra: AddonExtra | undefined,
  onAnswer: (addon: InstalledAddon, url: string, answer: unknown) => void,
  onFailure: (addon: InstalledAddon, error: unknown) => void,
  onBatch?: (batch: (T & { addonName: string })[]) => void,
): Promise<(T & { addonName: string })[]> {
  const result: (T & { addonName: string })[] = [];
  await Promise.all(
    addons
      .filter((addon) => addonHasResource(addon, resource))
      .map(async (addon) => {
        const url = addonResourceUrl(addon.baseUrl, resource, type, id, extra);
        try {
          const answer = await fetchAddonJson(url);
          onAnswer(addon, url, answer);
          const list = isRecord(answer) ? answer[listKey] : undefined;
          if (!Array.isArray(list)) return;
          const name = addonName(addon);
          const batch = list.filter(isRecord).map((entry) => ({ ...(entry as T), addonName: name }));
          result.push(...batch);
          onBatch?.(batch);
        } catch (error) {
          onFailure(addon, error);
        }
      }),
  );
  return result;
}

export function fetchAddonStreams(
  addons: InstalledAddon[],
  type: string,
  id: string,
  onBatch?: (batch: AddonStream[]) => void,
): Promise<AddonStream[]> {
  return askAll<JsonRecord>(addons, 'stream', 'streams', type, id, undefined, () => undefined, () => undefined, onBatch);
}

/** "en=3, fr=1": the languages of subtitle entries, most first; "none" for no entry. */
export function summariseLanguages(entries: readonly unknown[]): string {
  if (entries.length === 0) return 'none';
  const counts = new Map<string, number>();
  for (const entry of entries) {
    const lang = isRecord(entry) && typeof entry.lang === 'string' && entry.lang !== '' ? entry.lang : '?';
    counts.set(lang, (counts.get(lang) ?? 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1]).map(([lang, n]) => `${lang}=${n}`).join(', ');
}

function shortJson(value: unknown): string {
  const text = (JSON.stringify(value) ?? '').replace(/\s+/g, ' ').trim();
  if (text === '') return '(empty)';
  return text.length > 200 ? `${text.slice(0, 200)}…` : text;
}

export function fetchAddonSubtitles(addons: InstalledAddon[], type: string, id: string, extra?: AddonExtra): Promise<AddonSubtitle[]> {
  const area = 'addon:fetch';
  return askAll<JsonRecord>(
    addons.filter((addon) => {
      if (addonHasResource(addon, 'subtitles')) logSub(area, `${addonName(addon)} → ${addonResourceUrl(addon.baseUrl, 'subtitles', type, id, extra)}`);
      return true;
    }),
    'subtitles',
    'subtitles',
    type,
    id,
    extra,
    (addon, _url, answer) => {
      const list = isRecord(answer) ? answer.subtitles : undefined;
      if (Array.isArray(list)) logSub(area, `${addonName(addon)}: ${list.length} entry(ies) — ${summariseLanguages(list)}`);
      else logSub(area, `${addonName(addon)}: response has no subtitles[] — ${shortJson(answer)}`);
    },
    (addon, error) => logSub(area, `${addonName(addon)} subtitles request failed: ${errorText(error)}`, LogLevel.Error),
  );
}

/** Opens an addon's configure page in the user's browser through the desktop,
 * which checks the address; the page never opens it itself. */
export async function openAddonConfigure(url: string): Promise<void> {
  const { base, query } = splitAddonUrl(url);
  await invoke('open_external_url', { url: `${base}/configure${query}` }).catch((error: unknown) => {
    console.warn('[addons] configure page:', error);
  });
}

export function clearAddonCaches(): void {
  catalogCache.clear();
  catalogInFlight.clear();
  metaCache.clear();
  metaInFlight.clear();
}

/** For tests: forget the manifests too. */
export function resetAddonClientForTests(): void {
  clearAddonCaches();
  manifestCache.clear();
}
