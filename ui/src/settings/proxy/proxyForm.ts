// The proxy screen's rules, apart from its drawing: the saved profiles as the
// settings file holds them, which one the screen starts on, when the form
// differs from a profile or from what is stored, and the writes of each step.
// The passwords travel only between the form, the overlay's copy and the
// settings file, whose desktop side keeps them protected at rest; the page's
// local mirror never takes them (secrets.ts).

export interface ProxyProfile {
  id: string;
  name: string;
  server: string;
  username: string;
  password?: string;
}

export interface ProxyForm {
  enabled: boolean;
  server: string;
  username: string;
  password: string;
}

/** The proxy values the settings file holds, as the overlay hands them. */
export interface StoredProxy extends ProxyForm {
  profiles: ProxyProfile[];
  activeProfileId: string | null;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The stored list; an entry without an id or a name (a hand-edited file) is left out. */
export function readProfiles(value: unknown): ProxyProfile[] {
  if (!Array.isArray(value)) return [];
  const profiles: ProxyProfile[] = [];
  for (const entry of value) {
    if (typeof entry !== 'object' || entry === null) continue;
    const { id, name, server, username, password } = entry as Record<string, unknown>;
    if (typeof id !== 'string' || id === '' || typeof name !== 'string') continue;
    const profile: ProxyProfile = { id, name, server: text(server), username: text(username) };
    if (typeof password === 'string') profile.password = password;
    profiles.push(profile);
  }
  return profiles;
}

export function readStoredProxy(values: Record<string, unknown>): StoredProxy {
  const active = values.socks5ProxyActiveProfileId;
  return {
    enabled: values.socks5ProxyEnabled === true,
    server: text(values.socks5ProxyServer),
    username: text(values.socks5ProxyUsername),
    password: text(values.socks5ProxyPassword),
    profiles: readProfiles(values.socks5ProxyProfiles),
    activeProfileId: typeof active === 'string' && active !== '' ? active : null,
  };
}

/** The four values of the form, without the profiles. */
export function formOf({ enabled, server, username, password }: ProxyForm): ProxyForm {
  return { enabled, server, username, password };
}

/**
 * The profile the screen starts on: the stored choice when it still exists,
 * else the first profile of the stored server and user name (the choice was
 * lost, the proxy it named is still in use), else none.
 */
export function initialProfileId(stored: StoredProxy): string {
  const { profiles, activeProfileId } = stored;
  if (activeProfileId !== null && profiles.some((profile) => profile.id === activeProfileId)) return activeProfileId;
  const same = profiles.find((profile) => profile.server === stored.server && profile.username === stored.username);
  return same?.id ?? '';
}

/** The form differs from the chosen profile; a profile saved without a password counts as an empty one. */
export function profileChanged(form: ProxyForm, profile: ProxyProfile | undefined): boolean {
  if (profile === undefined) return false;
  return form.server !== profile.server || form.username !== profile.username || form.password !== (profile.password ?? '');
}

/** The form differs from what is stored, so a connection test would not test it. */
export function unsaved(form: ProxyForm, stored: ProxyForm): boolean {
  return (
    form.enabled !== stored.enabled ||
    form.server !== stored.server ||
    form.username !== stored.username ||
    form.password !== stored.password
  );
}

function newId(): string {
  return globalThis.crypto.randomUUID();
}

/** A new profile of the form under a name; null while the name or the server is blank. */
export function newProfile(name: string, form: ProxyForm, makeId: () => string = newId): ProxyProfile | null {
  const trimmedName = name.trim();
  const server = form.server.trim();
  if (trimmedName === '' || server === '') return null;
  return { id: makeId(), name: trimmedName, server, username: form.username.trim(), password: form.password };
}

export function updatedProfiles(profiles: ProxyProfile[], id: string, form: ProxyForm): ProxyProfile[] {
  return profiles.map((profile) =>
    profile.id === id
      ? { ...profile, server: form.server.trim(), username: form.username.trim(), password: form.password }
      : profile,
  );
}

/** What "Save as New" proposes as the name: a copy of the chosen profile's, or nothing. */
export function proposedName(profile: ProxyProfile | undefined, copySuffix: string): string {
  return profile === undefined ? '' : `${profile.name}${copySuffix}`;
}

/** The one settings write of "Save & Apply Proxy". */
export function applyPatch(form: ProxyForm, profiles: ProxyProfile[], chosenId: string): Record<string, unknown> {
  return {
    socks5ProxyEnabled: form.enabled,
    socks5ProxyServer: form.server,
    socks5ProxyUsername: form.username,
    socks5ProxyPassword: form.password,
    socks5ProxyProfiles: profiles,
    socks5ProxyActiveProfileId: chosenId === '' ? null : chosenId,
  };
}

/** The write of turning the proxy off: the rest of the stored proxy stays for the next time. */
export function disablePatch(profiles: ProxyProfile[], chosenId: string): Record<string, unknown> {
  return {
    socks5ProxyEnabled: false,
    socks5ProxyProfiles: profiles,
    socks5ProxyActiveProfileId: chosenId === '' ? null : chosenId,
  };
}
