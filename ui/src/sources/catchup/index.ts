// The catch-up link builders live in their own script, fetched the first
// time a catch-up or timeshift link is wanted; nothing may import
// ./catchupUrlChunk statically, or it would be folded into the main script.
export type CatchupUrlChunk = typeof import('./catchupUrlChunk');

let loading: Promise<CatchupUrlChunk> | null = null;

export function loadCatchupUrlChunk(): Promise<CatchupUrlChunk> {
  loading ??= import('./catchupUrlChunk').catch((error: unknown) => {
    // A failed load (the script could not be fetched) is tried again next time.
    loading = null;
    throw error;
  });
  return loading;
}
