// Connect on the Jellyfin page: the address must be an http(s) URL the
// desktop lets the page reach, and a user name with a password is checked
// against the server first. Only the address and the user name are stored.
import i18next from 'i18next';
import { invoke } from '../bridge';
import { emitAppEvent } from '../common/pageEvents';
import { checkJellyfinLogin } from './login';

export type ConnectResult =
  | { ok: false; error: string; /** Whether anything was tried (the status went to connecting). */ tried: boolean }
  | { ok: true; address: string; username: string; displayName: string | null; notice: string };

function isWebUrl(text: string): boolean {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

interface AddressVerdict {
  allowed?: boolean;
  reason?: string;
  message?: string;
}

/** The desktop's word on the address: null when the page may reach it, else the text to show. */
async function addressRefusal(address: string): Promise<string | null> {
  let verdict: AddressVerdict;
  try {
    verdict = await invoke<AddressVerdict>('check_source_address', { url: address });
  } catch {
    // Without the check the desktop's own fetch rules still stand in front of every request.
    return null;
  }
  if (verdict?.allowed !== false) return null;
  if (verdict.reason === 'local_network') return i18next.t('settings:sources.errLanSources');
  return typeof verdict.message === 'string' && verdict.message !== '' ? verdict.message : i18next.t('settings:jellyfin.page.unreachable');
}

/** The first checks, before the status becomes connecting: null when the address may be tried. */
export function addressError(rawAddress: string): string | null {
  const address = rawAddress.trim();
  if (address === '') return i18next.t('settings:jellyfin.page.emptyUrl');
  if (!isWebUrl(address)) return i18next.t('settings:jellyfin.page.invalidUrl');
  return null;
}

async function storeConnection(address: string, username: string): Promise<void> {
  const patch: Record<string, unknown> = { jellyfinServerUrl: address };
  if (username !== '') patch.jellyfinUsername = username;
  await window.storage?.updateSettings(patch).catch(() => undefined);
}

/** Connects with what the fields hold (the address already passed `addressError`). */
export async function connectJellyfin(rawAddress: string, rawUsername: string, password: string): Promise<ConnectResult> {
  const address = rawAddress.trim();
  const username = rawUsername.trim();
  try {
    const refusal = await addressRefusal(address);
    if (refusal !== null) return { ok: false, error: refusal, tried: true };
    let displayName: string | null = null;
    if (username !== '' && password !== '') {
      const login = await checkJellyfinLogin(address, username, password);
      if (login === null || login.token === '') return { ok: false, error: i18next.t('settings:jellyfin.page.loginFailed'), tried: true };
      displayName = login.displayName || username;
    }
    await storeConnection(address, username);
    const notice = username !== '' ? i18next.t('settings:jellyfin.page.connectedAs', { name: username }) : i18next.t('settings:jellyfin.page.connected');
    return { ok: true, address, username, displayName, notice };
  } catch {
    return { ok: false, error: i18next.t('settings:jellyfin.page.unreachable'), tried: true };
  }
}

/** The stored address and user name, for the page and the settings tab. */
export async function storedConnection(): Promise<{ address: string; username: string }> {
  const answer = await window.storage?.getSettings();
  const data = (answer?.data ?? {}) as Record<string, unknown>;
  return {
    address: typeof data.jellyfinServerUrl === 'string' ? data.jellyfinServerUrl : '',
    username: typeof data.jellyfinUsername === 'string' ? data.jellyfinUsername : '',
  };
}

export async function forgetServer(): Promise<void> {
  await window.storage?.updateSettings({ jellyfinServerUrl: '' }).catch(() => undefined);
}

/** Page event telling the Jellyfin view that the settings saved a server address: detail {address}. */
export const SERVER_SAVED_EVENT = 'zelmo:jellyfin-server-saved';

/** Stores the address the settings tab saved; the view, mounted since Jellyfin was switched on, takes it up. */
export async function saveServer(address: string): Promise<void> {
  await window.storage?.updateSettings({ jellyfinServerUrl: address }).catch(() => undefined);
  emitAppEvent(SERVER_SAVED_EVENT, { address });
}
