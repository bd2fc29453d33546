// What the player area shows over the video: the item being loaded until its
// playback starts, the error of a failed one in plain words with what the
// user can do, or nothing while the picture plays.

/** The item asked for: what the loading and error states name and show. */
export interface RequestedItem {
  name: string;
  logo: string | null;
}

export type PlayerScreen =
  | { kind: 'none' }
  | { kind: 'playing'; item: RequestedItem }
  | { kind: 'loading'; item: RequestedItem }
  | { kind: 'error'; item: RequestedItem; error: string };

/**
 * Nothing without an item; its error once there is one; loading until the
 * player reports the playback of the file asked for started.
 */
export function playerScreen(item: RequestedItem | null, started: boolean, error: string | null): PlayerScreen {
  if (item === null) return { kind: 'none' };
  if (error !== null && error !== '') return { kind: 'error', item, error };
  return started ? { kind: 'playing', item } : { kind: 'loading', item };
}

/** An error as the user reads it: a key of the player table, its values, and the raw text when no rule knew it. */
export interface PlayerErrorMessage {
  key:
    | 'player:streamNotFoundMessage'
    | 'player:streamRefusedMessage'
    | 'player:streamServerFailedMessage'
    | 'player:streamHttpFailedMessage'
    | 'player:streamUnreachableMessage'
    | 'player:streamUnsupportedMessage'
    | 'player:streamFailedMessage';
  code?: number;
  detail?: string;
}

// The desktop's fixed texts (error_classifier) and mpv's own error strings
// that follow "Stream Error: ".
const HTTP_STATUS = /^(?:HTTP Error|Access Denied) \((\d{3})\)/;
const NOT_FOUND = /^Stream Not Found \(404\)/;
const UNREACHABLE =
  /\b(loading failed|timed? ?out|timeout|connection refused|could not connect|failed to connect|network is unreachable|host is unreachable|no route to host|name or service not known|could not resolve)\b/i;
const UNSUPPORTED = /^Stream Unavailable:|\b(unrecognized file format|unsupported|no audio or video data played|invalid data)\b/i;

/** The message for an error the player or a load reported. */
export function playerErrorMessage(text: string): PlayerErrorMessage {
  const trimmed = text.trim();
  if (NOT_FOUND.test(trimmed)) return { key: 'player:streamNotFoundMessage', code: 404 };
  const status = HTTP_STATUS.exec(trimmed);
  if (status !== null) {
    const code = Number(status[1]);
    if (code === 404) return { key: 'player:streamNotFoundMessage', code };
    if (code === 401 || code === 403) return { key: 'player:streamRefusedMessage', code };
    if (code >= 500) return { key: 'player:streamServerFailedMessage', code };
    return { key: 'player:streamHttpFailedMessage', code };
  }
  if (UNSUPPORTED.test(trimmed)) return { key: 'player:streamUnsupportedMessage' };
  if (UNREACHABLE.test(trimmed)) return { key: 'player:streamUnreachableMessage' };
  return { key: 'player:streamFailedMessage', detail: trimmed };
}
