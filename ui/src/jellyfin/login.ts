// The page's own check of a Jellyfin user name and password: the server's
// answer only tells the user whether it accepts them. The token it gives back
// is kept by no one; the user signs in inside the embedded client itself.
import { invoke } from '../bridge';

export const DEVICE_ID_KEY = 'zelmoJellyfinDeviceId';
const FALLBACK_DEVICE_ID = 'zelmo-desktop';

/** This install's device id for the server: made once and kept in the page's storage. */
export function getJellyfinDeviceId(): string {
  try {
    const stored = window.localStorage.getItem(DEVICE_ID_KEY);
    if (stored) return stored;
    const made = crypto.randomUUID();
    window.localStorage.setItem(DEVICE_ID_KEY, made);
    return made;
  } catch {
    return FALLBACK_DEVICE_ID;
  }
}

export interface JellyfinLogin {
  token: string;
  userId: string | null;
  displayName: string;
}

const textOr = (value: unknown, fallback: string) => (typeof value === 'string' ? value : fallback);

/** The server address without trailing slashes. */
export const serverBase = (url: string) => url.replace(/\/+$/, '');

async function authorization(): Promise<string> {
  const [version, machine] = await Promise.all([
    invoke<unknown>('plugin:app|version', {}).then((answer) => textOr(answer, ''), () => ''),
    invoke<unknown>('jellyfin_machine_name').then((answer) => textOr(answer, ''), () => ''),
  ]);
  const device = (machine || 'Zelmo').replace(/"/g, "'");
  return `MediaBrowser Client="Zelmo", Device="${device}", DeviceId="${getJellyfinDeviceId()}", Version="${version || '1.0.0'}"`;
}

/** Whether the server accepts the user name and password; null for a refusal or no answer. */
export async function checkJellyfinLogin(server: string, username: string, password: string): Promise<JellyfinLogin | null> {
  try {
    const auth = await authorization();
    const proxy = window.fetchProxy;
    if (proxy === undefined) return null;
    const answer = await proxy.fetch(`${serverBase(server)}/Users/AuthenticateByName`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Emby-Authorization': auth, Authorization: auth },
      body: JSON.stringify({ Username: username, Pw: password }),
    });
    if (answer.data === undefined || !answer.data.ok) return null;
    const body = answer.data.json() as { AccessToken?: unknown; User?: { Id?: unknown; Name?: unknown } } | null;
    const user = body?.User ?? {};
    return {
      token: textOr(body?.AccessToken, ''),
      userId: typeof user.Id === 'string' ? user.Id : null,
      displayName: textOr(user.Name, username),
    };
  } catch {
    return null;
  }
}
