// The last volume, kept for the next start: in the page's local storage, which
// the player's start reads, and in the settings file.
import { ignore } from '../bridge/windowObjects/failureText';

export const ZELMO_VOLUME_KEY = 'zelmo_volume';

export function rememberVolume(value: unknown): void {
  try {
    window.localStorage.setItem(ZELMO_VOLUME_KEY, String(value));
  } catch {
    // Only the next start's volume depends on it.
  }
  window.storage?.updateSettings({ savedVolume: Number(value) }).catch(ignore);
}

export function startVolume(): number | null {
  try {
    const text = window.localStorage.getItem(ZELMO_VOLUME_KEY);
    if (text === null || !/^\d+$/.test(text.trim())) return null;
    const volume = Number(text);
    return volume <= 100 ? volume : null;
  } catch {
    return null;
  }
}
