// The option lines of the player and of the pop-out player: only the desktop
// writes them, after its own question, so a screen proposes its text and
// shows what the desktop kept.
import type { PlayerOptionsKey } from '../../common/settings/desktopSettings';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { addToast } from '../../common/toastStore';

/**
 * Proposes `next` for `key`; `show` gets the lines as they now stand (the old ones after a "no"). Answers whether
 * they now stand as proposed; a refusal (an option the page may not set) is shown as an error toast.
 */
export async function proposePlayerOptions(key: PlayerOptionsKey, next: string, show: (now: string) => void): Promise<boolean> {
  try {
    const now = await useSettingsStore.getState().setPlayerOptions(key, next);
    show(now);
    return now === next;
  } catch (error) {
    addToast(error instanceof Error ? error.message : String(error), 'error');
    return false;
  }
}
