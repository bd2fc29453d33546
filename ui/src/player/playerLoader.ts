// The player as the loading steps see it. `mpv_load` answers as soon as the
// player took the address; whether the stream opens is told later by the
// player's events. A load here waits for that answer, so that a dead address
// (a 404, a refused connection) counts as a failed load and its alternatives
// are tried.
import { Bridge } from '../bridge/windowObjects';
import { getIsCasting } from '../bridge/windowObjects/cast';
import { localizeNativeError } from '../i18n';
import type { PlayerLoader } from './loadWithFallback';
import { listenAll, type EndFilePayload } from './useMpvState';

/** How long a load waits for the player's verdict; a slow stream is then taken as playing. */
export const LOAD_VERDICT_WAIT_MS = 8000;

export function desktopPlayerLoader(waitMs = LOAD_VERDICT_WAIT_MS): PlayerLoader {
  return {
    setUserAgent: (userAgent) => Bridge.setProperty('user-agent', userAgent),
    async load(url) {
      // A cast receiver sends no player events.
      if (getIsCasting()) return Bridge.loadVideo(url);
      let settle: (answer: { success: boolean; error?: string }) => void = () => undefined;
      const verdict = new Promise<{ success: boolean; error?: string }>((resolve) => (settle = resolve));
      let httpError: string | null = null;
      const listeners = listenAll([
        ['mpv-http-error', (payload) => (httpError ??= String(payload ?? ''))],
        ['mpv-end-file-error', (payload) => (httpError ??= String(payload ?? ''))],
        ['mpv-file-loaded', () => settle({ success: true })],
        [
          'mpv-end-file',
          (payload) => {
            const end = (payload ?? {}) as EndFilePayload;
            if (end.reason === 'error') settle({ success: false, error: httpError ?? end.fileError ?? '' });
          },
        ],
      ]);
      const timer = setTimeout(() => settle({ success: true }), waitMs);
      try {
        await listeners.registered;
        const answer = await Bridge.loadVideo(url);
        if (!answer.success) return { success: false, error: localizeNativeError(answer.error) || answer.error };
        return await verdict;
      } finally {
        clearTimeout(timer);
        listeners.stop();
      }
    },
  };
}
