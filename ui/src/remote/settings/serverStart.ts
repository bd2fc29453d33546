// Starting the phone remote's server from the settings tab. The port may still
// be held for a moment by a server that was just stopped, so a failed start is
// tried again after a short and then a longer wait. Turning the switch off
// meanwhile ends the tries: no start is sent after the user said no. A start
// already inside its bind tries is ended by the desktop's own stop ordering.
import { invoke } from '../../bridge';

/** The waits before each start try, in ms. */
export const START_WAITS_MS = [0, 600, 1600] as const;

/** What `web_serve_status` answers. */
export interface RemoteServerStatus {
  running: boolean;
  port: number;
  local_ip: string;
  remote_url: string;
  all_urls: string[];
  connected_clients: number;
  token: string;
}

export type StartOutcome =
  | { kind: 'started'; status: RemoteServerStatus }
  | { kind: 'failed'; error: string | null }
  | { kind: 'cancelled' };

export interface StartTries {
  readonly done: Promise<StartOutcome>;
  cancel(): void;
}

function errorText(error: unknown): string | null {
  if (typeof error === 'string' && error.trim() !== '') return error;
  if (error instanceof Error && error.message.trim() !== '') return error.message;
  return null;
}

/** Starts the server on `port`, trying again after each wait; `cancel` stops the tries still to come. */
export function startRemoteServer(port: number): StartTries {
  let cancelled = false;
  let wake: (() => void) | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const wait = (ms: number) =>
    new Promise<void>((resolve) => {
      if (ms <= 0) return resolve();
      wake = resolve;
      timer = setTimeout(resolve, ms);
    });
  const run = async (): Promise<StartOutcome> => {
    let lastError: string | null = null;
    for (const ms of START_WAITS_MS) {
      await wait(ms);
      if (cancelled) return { kind: 'cancelled' };
      try {
        const status = await invoke<RemoteServerStatus>('web_serve_start', { port });
        if (cancelled) return { kind: 'cancelled' };
        return { kind: 'started', status };
      } catch (error) {
        if (cancelled) return { kind: 'cancelled' };
        lastError = errorText(error) ?? lastError;
      }
    }
    return { kind: 'failed', error: lastError };
  };
  return {
    done: run(),
    cancel() {
      cancelled = true;
      if (timer !== null) clearTimeout(timer);
      const resolve = wake as (() => void) | null;
      wake = null;
      resolve?.();
    },
  };
}
