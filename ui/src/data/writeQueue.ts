// One queue for every write of the page's table API, so that a bulk write of
// thousands of rows and a single put never interleave their statements, and so
// that nothing slips into a transaction another job has open on the connection.

export class Mutex {
  private tail: Promise<unknown> = Promise.resolve();

  run<T>(fn: () => Promise<T> | T): Promise<T> {
    const result = this.tail.then(() => fn());
    // A failure belongs to its own caller; the queue goes on.
    this.tail = result.catch(() => undefined);
    return result;
  }
}

const LOCK_WORDS = ['locked', 'code: 5', 'busy'];

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function isLockError(error: unknown): boolean {
  const text = errorText(error);
  return LOCK_WORDS.some((word) => text.includes(word));
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Tries `attempt` up to `attempts` times in all while it fails because the database is locked or busy. */
export async function retryOnLock<T>(attempt: () => Promise<T>, attempts = 15, delayMs = 150): Promise<T> {
  for (let tries = 1; ; tries++) {
    try {
      return await attempt();
    } catch (error) {
      if (tries >= attempts || !isLockError(error)) throw error;
      await sleep(delayMs);
    }
  }
}
