export const FAKE_CONSUMER_KEY: string;

export interface FakeSubtitleRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string | string[] | undefined>;
  body: unknown;
}

export interface FakeSubtitles {
  url: string;
  endpoints: { subsource: string; opensubtitles: string };
  subsourceKey: string;
  consumerKey: string;
  logins: Map<string, string>;
  tokens: Set<string>;
  failNext: number[];
  requests: FakeSubtitleRequest[];
  archive: Uint8Array;
  subtitleFile: Uint8Array;
  revokeTokens(): void;
  stop(): Promise<void>;
}

export function startFakeSubtitles(): Promise<FakeSubtitles>;
