// The add/edit form of a playlist source: what the user types, when its
// errors show, and the stored source it becomes. An edit keeps the
// source's id, its place in the list and every field the form does not show.
import type { Source, SourceType } from '../../common/settings/source';

export interface SourceForm {
  name: string;
  type: SourceType;
  url: string;
  username: string;
  password: string;
  mac: string;
  epgUrl: string;
  autoLoadEpg: boolean;
  userAgent: string;
  liveTvOnly: boolean;
  vodOnly: boolean;
  /** Whole numbers typed as text; empty leaves the field out of the source. */
  maxConnections: string;
  epgTimeOffset: string;
  /** Hours; '' or 0 means the global interval. */
  customRefreshInterval: string;
  customVodRefreshInterval: string;
  additionalEpgUrls: string[];
  backupUrls: string[];
  backupCredentials: BackupCredential[];
  /** Portals: MAC addresses tried when the primary one is refused. */
  backupMacs: string[];
  /** M3U: the playlist is a file the user picked, its path in `url`. */
  localFile: boolean;
  /** M3U: catch-up through the Xtream account that serves the playlist's channels. */
  catchupEnabled: boolean;
  catchup: XtreamCatchup;
}

export interface XtreamCatchup {
  url: string;
  username: string;
  password: string;
}

export interface BackupCredential {
  username: string;
  password: string;
}

export type FormField = 'name' | 'url' | 'credentials' | 'mac' | 'additionalEpgUrls' | 'backupUrls' | 'backupMacs' | 'catchupUrl' | 'catchupCredentials';

/** The translation key of each field's error, by field. */
export type FormErrors = Partial<Record<FormField, string>>;

export const EMPTY_FORM: SourceForm = {
  name: '',
  type: 'm3u',
  url: '',
  username: '',
  password: '',
  mac: '',
  epgUrl: '',
  autoLoadEpg: true,
  userAgent: '',
  liveTvOnly: false,
  vodOnly: false,
  maxConnections: '',
  epgTimeOffset: '',
  customRefreshInterval: '',
  customVodRefreshInterval: '',
  additionalEpgUrls: [],
  backupUrls: [],
  backupCredentials: [],
  backupMacs: [],
  localFile: false,
  catchupEnabled: false,
  catchup: { url: '', username: '', password: '' },
};

const text = (value: unknown) => (typeof value === 'string' ? value : '');
// Numbers may come back as text from older files; 0 shows as empty, as it means "not set".
const numberText = (value: unknown) => {
  const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof number === 'number' && Number.isFinite(number) && number !== 0 ? String(number) : '';
};
const texts = (value: unknown) => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string') : []);
const credentials = (value: unknown): BackupCredential[] =>
  Array.isArray(value)
    ? value
        .filter((entry): entry is Record<string, unknown> => typeof entry === 'object' && entry !== null)
        .map((entry) => ({ username: text(entry.username), password: text(entry.password) }))
    : [];

/** Whether a stored M3U address is the path of a playlist file the user picked. */
export function isLocalPlaylistPath(url: string): boolean {
  return url.startsWith('/');
}

export function formOf(source: Source): SourceForm {
  const type: SourceType = source.type === 'xtream' || source.type === 'stalker' ? source.type : 'm3u';
  const catchup = source.xtream_catchup;
  return {
    name: text(source.name),
    type,
    url: text(source.url),
    username: text(source.username),
    password: text(source.password),
    mac: text(source.mac),
    epgUrl: text(source.epg_url),
    autoLoadEpg: source.auto_load_epg !== false,
    userAgent: text(source.user_agent),
    liveTvOnly: source.live_tv_only === true,
    // Both set (an old file) means neither: the form never offers the pair.
    vodOnly: source.vod_only === true && source.live_tv_only !== true,
    maxConnections: numberText(source.max_connections),
    epgTimeOffset: numberText(source.epg_timeshift_hours),
    customRefreshInterval: numberText(source.custom_refresh_interval),
    customVodRefreshInterval: numberText(source.custom_vod_refresh_interval),
    additionalEpgUrls: texts(source.additional_epg_urls),
    backupUrls: texts(source.backup_urls),
    backupCredentials: credentials(source.backup_credentials),
    backupMacs: texts(source.backup_macs),
    localFile: type === 'm3u' && isLocalPlaylistPath(text(source.url)),
    catchupEnabled: type === 'm3u' && typeof catchup === 'object' && catchup !== null,
    catchup: { url: text(catchup?.url), username: text(catchup?.username), password: text(catchup?.password) },
  };
}

/** A form where one of live-TV-only and VOD-only is set, the other cleared: a source that syncs nothing is never offered. */
export function withSyncScope(form: SourceForm, key: 'liveTvOnly' | 'vodOnly', on: boolean): SourceForm {
  const other = key === 'liveTvOnly' ? 'vodOnly' : 'liveTvOnly';
  return { ...form, [key]: on, [other]: on ? false : form[other] };
}

/**
 * The backup at `at` becomes the primary and the primary takes its place
 * among the backups (an empty primary just leaves the list).
 */
function swapped<T>(primary: T, backups: readonly T[], at: number, empty: (value: T) => boolean): { primary: T; backups: T[] } {
  if (at < 0 || at >= backups.length) return { primary, backups: [...backups] };
  const next = backups.map((entry, i) => (i === at ? primary : entry));
  return { primary: backups[at], backups: empty(primary) ? next.filter((_, i) => i !== at) : next };
}

export function makeBackupMacPrimary(form: SourceForm, at: number): SourceForm {
  const { primary, backups } = swapped(form.mac, form.backupMacs, at, (mac) => mac.trim() === '');
  return { ...form, mac: primary, backupMacs: backups };
}

export function makeBackupCredentialPrimary(form: SourceForm, at: number): SourceForm {
  const current = { username: form.username, password: form.password };
  const { primary, backups } = swapped(current, form.backupCredentials, at, (entry) => entry.username.trim() === '' && entry.password === '');
  return { ...form, username: primary.username, password: primary.password, backupCredentials: backups };
}

export function makeBackupUrlPrimary(form: SourceForm, at: number): SourceForm {
  const { primary, backups } = swapped(form.url, form.backupUrls, at, (url) => url.trim() === '');
  return { ...form, url: primary, backupUrls: backups, localFile: false };
}

/**
 * The Xtream account behind a playlist address of the form
 * ".../get.php?username=..&password=..", to fill the catch-up fields; null
 * for any other address.
 */
export function catchupFromPlaylistUrl(url: string): XtreamCatchup | null {
  try {
    const parsed = new URL(url.trim());
    const username = parsed.searchParams.get('username') ?? '';
    const password = parsed.searchParams.get('password') ?? '';
    if (!/\/get\.php$/i.test(parsed.pathname) || username === '' || password === '') return null;
    return { url: parsed.origin, username, password };
  } catch {
    return null;
  }
}

/** A MAC address as portals take it: six pairs of hex digits split by colons. */
export const MAC_PATTERN = /^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$/;

export function isWebAddress(value: string): boolean {
  try {
    const url = new URL(value);
    return (url.protocol === 'http:' || url.protocol === 'https:') && url.hostname !== '';
  } catch {
    return false;
  }
}

/**
 * The errors of the form as it stands. `touched` names the fields whose
 * errors show (see `fieldChecks.ts`); all of them with `touched` undefined.
 */
export function validateForm(form: SourceForm, touched?: ReadonlySet<FormField>): FormErrors {
  const errors: FormErrors = {};
  const shown = (field: FormField) => touched === undefined || touched.has(field);
  if (shown('name') && form.name.trim() === '') errors.name = 'settings:sources.errNameRequired';
  const url = form.url.trim();
  // An address that is there but not a web address gets the text that says why.
  if (shown('url') && url === '') errors.url = 'settings:sources.errUrlRequired';
  else if (shown('url') && !isWebAddress(url) && !(form.type === 'm3u' && form.localFile && isLocalPlaylistPath(url))) errors.url = 'settings:nuvio.badgeUrlInvalid';
  if (form.type === 'xtream' && shown('credentials') && (form.username.trim() === '' || form.password === '')) {
    errors.credentials = 'settings:sources.errXtreamCreds';
  }
  if (form.type === 'stalker' && shown('mac') && !MAC_PATTERN.test(form.mac.trim())) errors.mac = 'settings:sources.errMacRequired';
  if (form.type === 'stalker' && shown('backupMacs') && form.backupMacs.some((mac) => mac.trim() !== '' && !MAC_PATTERN.test(mac.trim()))) {
    errors.backupMacs = 'settings:sources.errMacRequired';
  }
  if (form.type === 'm3u' && form.catchupEnabled) {
    if (shown('catchupUrl') && !isWebAddress(form.catchup.url.trim())) {
      errors.catchupUrl = form.catchup.url.trim() === '' ? 'settings:sources.errUrlRequired' : 'settings:nuvio.badgeUrlInvalid';
    }
    if (shown('catchupCredentials') && (form.catchup.username.trim() === '' || form.catchup.password === '')) {
      errors.catchupCredentials = 'settings:sources.errXtreamCreds';
    }
  }
  for (const list of ['additionalEpgUrls', 'backupUrls'] as const) {
    if (shown(list) && form[list].some((url) => url.trim() !== '' && !isWebAddress(url.trim()))) errors[list] = 'settings:nuvio.badgeUrlInvalid';
  }
  return errors;
}

export function newSourceId(now = Date.now(), random = Math.random): string {
  return `src_${now.toString(36)}_${Math.floor(random() * 36 ** 6).toString(36).padStart(6, '0')}`;
}

/**
 * The source to store: `previous` with the form's fields over it (same id and
 * position), or a new source placed after `count` others. Fields of another
 * kind of source are dropped, so a portal never keeps an old password.
 */
export function sourceOf(form: SourceForm, previous: Source | null, count: number, makeId: () => string = newSourceId): Source {
  const base: Source = previous ? { ...previous } : { id: makeId(), enabled: true, display_order: count };
  const source: Source = {
    ...base,
    name: form.name.trim(),
    type: form.type,
    url: form.url.trim(),
    auto_load_epg: form.autoLoadEpg,
    live_tv_only: form.liveTvOnly,
    vod_only: form.vodOnly && !form.liveTvOnly,
  };
  const optional: [keyof Source, string][] = [
    ['epg_url', form.epgUrl.trim()],
    ['user_agent', form.userAgent.trim()],
  ];
  for (const [key, value] of optional) {
    if (value === '') delete source[key];
    else source[key] = value;
  }
  const numbers: [keyof Source, number][] = [
    ['max_connections', Number(form.maxConnections.trim())],
    ['epg_timeshift_hours', Number(form.epgTimeOffset.trim())],
    ['custom_refresh_interval', Number(form.customRefreshInterval)],
    ['custom_vod_refresh_interval', Number(form.customVodRefreshInterval)],
  ];
  // 0 and empty mean "not set" in every one of these (the hints say so), and
  // a connection limit below one is no limit at all.
  for (const [key, value] of numbers) {
    const kept = key === 'max_connections' ? Math.floor(value) : value;
    if (Number.isFinite(kept) && kept !== 0 && (key !== 'max_connections' || kept > 0)) source[key] = kept;
    else delete source[key];
  }
  const lists: [keyof Source, string[]][] = [
    ['additional_epg_urls', form.additionalEpgUrls],
    ['backup_urls', form.backupUrls],
  ];
  for (const [key, value] of lists) {
    const urls = value.map((url) => url.trim()).filter((url) => url !== '');
    if (urls.length === 0) delete source[key];
    else source[key] = urls;
  }
  delete source.username;
  delete source.password;
  delete source.mac;
  delete source.backup_credentials;
  delete source.backup_macs;
  // The catch-up account is a field of the M3U form only; other kinds keep theirs as stored.
  if (form.type === 'm3u') {
    delete source.xtream_catchup;
    if (form.catchupEnabled) {
      source.xtream_catchup = { url: form.catchup.url.trim(), username: form.catchup.username.trim(), password: form.catchup.password };
    }
  }
  if (form.type === 'xtream') {
    source.username = form.username.trim();
    source.password = form.password;
    const backups = form.backupCredentials
      .map((entry) => ({ username: entry.username.trim(), password: entry.password }))
      .filter((entry) => entry.username !== '' && entry.password !== '');
    if (backups.length > 0) source.backup_credentials = backups;
  } else if (form.type === 'stalker') {
    source.mac = form.mac.trim().toUpperCase();
    const backups = [...new Set(form.backupMacs.map((mac) => mac.trim().toUpperCase()))].filter((mac) => mac !== '' && mac !== source.mac);
    if (backups.length > 0) source.backup_macs = backups;
  }
  return source;
}
