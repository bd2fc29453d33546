// Types of fake_provider.mjs for the Vitest suites that start the fake provider.
export interface FakeProvider {
  url: string;
  setScript(script: unknown): Promise<void>;
  /** The request targets received so far (path and query), in order. */
  targets(): Promise<string[]>;
  stop(): Promise<void>;
}
export function fakeProviderBinary(): string;
export function startFakeProvider(script?: unknown): Promise<FakeProvider>;
