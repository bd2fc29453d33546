// Shapes of what the hook reads from the Jellyfin web client and its server.
// The server's records are loose JSON: the hook reads them field by field and
// treats anything unexpected as absent.

export type Dto = Record<string, any>;

export interface PlaybackInfoRequest {
  itemId: string | null;
  subtitleStreamIndex: number | null;
  audioStreamIndex: number | null;
  mediaSourceId: string | null;
  at: number;
}

export interface HlsStream {
  url: string;
  itemId: string | null;
  at: number;
}

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown> | unknown;
}

/** The window as the desktop and the web client leave it for the hook. */
export interface HookWindow extends Window {
  __zelmoJfHooked?: boolean;
  __ZELMO_DEBUG_LOGGING__?: boolean;
  __ZELMO_APP_VERSION__?: string;
  __ZELMO_DEVICE_NAME__?: string;
  __zelmoSetDebugLogging?: (enabled: unknown) => void;
  __zelmoPlaybackActive?: boolean;
  webkit?: { messageHandlers?: { zelmoJellyfin?: MessageHandler } };
  ApiClient?: Dto;
  apiClient?: Dto;
  connectionManager?: Dto;
}

export const hookWindow = window as HookWindow;
