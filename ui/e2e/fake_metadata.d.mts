// Types of fake_metadata.mjs for the Vitest suites that start the fake metadata services.
export interface FakeMetadataOptions {
  token?: string;
  lists?: Record<string, unknown[]>;
  searches?: Record<string, unknown[]>;
  details?: Record<string, unknown>;
  rpdbKeys?: string[];
  discover?: Record<string, unknown[]>;
}
export interface FakeMetadata {
  url: string;
  rpdbUrl: string;
  seen: { path: string; query: Record<string, string>; authorization?: string }[];
  stop(): Promise<void>;
}
export function startFakeMetadata(options?: FakeMetadataOptions): Promise<FakeMetadata>;
