// The credentials a backup would carry: the secret settings and the sources'
// passwords and portal MACs. A backup never holds them in clear: sealed under
// the passphrase the user gave (the desktop does the sealing, with a key
// derived from it), or left out when none was given.
import { invoke } from '../../bridge';
import { SECRET_KEYS, SECRET_SUBTITLE_FIELDS } from '../../common/settings/secrets';

type Json = Record<string, unknown>;

export const SEALED_PREFIX = 'enc:pass:v1:';

/** One place in the document that holds a credential. */
interface SecretSlot {
  value: string;
  put(text: string): void;
  drop(): void;
}

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function memberSlot(owner: Json, key: string, slots: SecretSlot[]): void {
  const value = owner[key];
  if (typeof value !== 'string' || value === '') return;
  slots.push({
    value,
    put: (text) => {
      owner[key] = text;
    },
    drop: () => {
      delete owner[key];
    },
  });
}

function eachObject(list: unknown, visit: (item: Json) => void): void {
  if (Array.isArray(list)) for (const item of list) if (isObject(item)) visit(item);
}

function settingSlots(settings: Json, slots: SecretSlot[]): void {
  for (const key of SECRET_KEYS) memberSlot(settings, key, slots);
  eachObject(settings.socks5ProxyProfiles, (profile) => memberSlot(profile, 'password', slots));
  const debrid = settings.debrid_settings;
  if (isObject(debrid) && isObject(debrid.providerApiKeys)) {
    const keys = debrid.providerApiKeys;
    for (const provider of Object.keys(keys)) memberSlot(keys, provider, slots);
  }
  if (isObject(settings.tmdb_settings)) memberSlot(settings.tmdb_settings, 'apiKey', slots);
  const subtitles = settings.subtitleSettings;
  if (isObject(subtitles)) for (const field of SECRET_SUBTITLE_FIELDS) memberSlot(subtitles, field, slots);
}

function sourceSlots(source: Json, slots: SecretSlot[]): void {
  memberSlot(source, 'password', slots);
  memberSlot(source, 'mac', slots);
  const macs = source.backup_macs;
  if (Array.isArray(macs)) {
    macs.forEach((mac, at) => {
      if (typeof mac !== 'string' || mac === '') return;
      slots.push({
        value: mac,
        put: (text) => {
          macs[at] = text;
        },
        // Removed after the walk, so the other slots' places stay put.
        drop: () => {
          macs[at] = undefined;
        },
      });
    });
  }
  eachObject(source.backup_credentials, (credential) => memberSlot(credential, 'password', slots));
  if (isObject(source.xtream_catchup)) memberSlot(source.xtream_catchup, 'password', slots);
}

/** Every credential of the document's `settings` and `sources`, in a fixed order. */
export function secretSlots(document: Json): SecretSlot[] {
  const slots: SecretSlot[] = [];
  if (isObject(document.settings)) settingSlots(document.settings, slots);
  eachObject(document.sources, (source) => sourceSlots(source, slots));
  return slots;
}

function compactMacs(document: Json): void {
  eachObject(document.sources, (source) => {
    if (!Array.isArray(source.backup_macs)) return;
    const kept = source.backup_macs.filter((mac) => mac !== undefined);
    if (kept.length === 0) delete source.backup_macs;
    else source.backup_macs = kept;
  });
}

/**
 * Copies of `settings` and `sources` fit for a file: every credential sealed
 * under `passphrase`, or left out when there is none. The document passed in
 * is not changed.
 */
export async function protectBackupSecrets(
  settings: unknown,
  sources: unknown,
  passphrase: string | undefined,
): Promise<{ settings: unknown; sources: unknown }> {
  const copy = structuredClone({ settings, sources }) as Json;
  const slots = secretSlots(copy);
  if (passphrase === undefined || passphrase === '') {
    for (const slot of slots) slot.drop();
    compactMacs(copy);
  } else if (slots.length > 0) {
    const sealed = await invoke<string[]>('seal_backup_secrets', { passphrase, values: slots.map((slot) => slot.value) });
    if (!Array.isArray(sealed) || sealed.length !== slots.length) throw new Error('The backup secrets could not be sealed');
    slots.forEach((slot, at) => slot.put(sealed[at]));
  }
  return { settings: copy.settings, sources: copy.sources };
}
