// The player as the loading steps see it. `mpv_load` answers as soon as the
// player took the address; whether the stream opens is told later by the
// player's events. A load here waits for that answer, so that a dead address
// (a 404, a refused connection) counts as a failed load and its alternatives
// are tried.
//
// The events are heard once for the page's life rather than for each load:
// registering them costs a round trip to the desktop each, and a channel
// change must not wait for four of them before its load is asked.
import { localizeNativeError } from '../i18n';
import { listenAll } from '../bridge';
import { Bridge } from './Bridge';
import { getIsCasting } from './casting';
import type { LoadAnswer, PlayerLoader } from './loadWithFallback';
import type { EndFilePayload } from './useMpvState';

/** How long a load waits for the player's verdict; a slow stream is then taken as playing. */
export const LOAD_VERDICT_WAIT_MS = 8000;

/** A load waiting for its verdict: the first HTTP error heard names its failure. */
interface Waiter {
  httpError: string | null;
  settle(answer: LoadAnswer): void;
}

const waiters = new Set<Waiter>();
let hearing: Promise<unknown> | null = null;
let heard = false;

/**
 * Starts hearing the player's verdict events (once; later calls answer the
 * same registration). The shell calls it when the player is mounted, so
 * that the first channel finds them in place.
 */
export function hearPlayerVerdicts(): Promise<unknown> {
  const noteError = (payload: unknown) => waiters.forEach((w) => (w.httpError ??= String(payload ?? '')));
  hearing ??= listenAll([
    ['mpv-http-error', noteError],
    ['mpv-end-file-error', noteError],
    ['mpv-file-loaded', () => waiters.forEach((w) => w.settle({ success: true }))],
    [
      'mpv-end-file',
      (payload) => {
        const end = (payload ?? {}) as EndFilePayload;
        if (end.reason === 'error') waiters.forEach((w) => w.settle({ success: false, error: w.httpError ?? end.fileError ?? '' }));
      },
    ],
  ]).registered.then(() => (heard = true));
  return hearing;
}

/**
 * The loads of the main player; `engineStarted` resolves once the page has
 * started the engine, whose start would drop a load that came before it.
 */
export function desktopPlayerLoader(waitMs = LOAD_VERDICT_WAIT_MS, engineStarted: () => Promise<unknown> = () => Promise.resolve()): PlayerLoader {
  return {
    async load(url, userAgent) {
      // A cast receiver sends no player events, and picks its own agent.
      if (getIsCasting()) return Bridge.loadVideo(url);
      // Only the page's first loads can find the events not yet heard and the engine not yet started.
      if (!heard) await hearPlayerVerdicts();
      await engineStarted();
      let settle: (answer: LoadAnswer) => void = () => undefined;
      const verdict = new Promise<LoadAnswer>((resolve) => (settle = resolve));
      const waiter: Waiter = { httpError: null, settle: (answer) => settle(answer) };
      waiters.add(waiter);
      const timer = setTimeout(() => settle({ success: true }), waitMs);
      try {
        const answer = await Bridge.loadVideo(url, userAgent);
        if (!answer.success) return { success: false, error: localizeNativeError(answer.error) || answer.error };
        return await verdict;
      } finally {
        clearTimeout(timer);
        waiters.delete(waiter);
      }
    },
  };
}
