// The queue the TV calendar asks TVmaze through for its shows' next
// episodes: one task after another, and at most 20 starts in any 10 seconds,
// which is what the service allows a client before it refuses.
const WINDOW_MS = 10_000;
const STARTS_PER_WINDOW = 20;
const MARGIN_MS = 50;

export interface QueueClock {
  now(): number;
  sleep(ms: number): Promise<void>;
}

const realClock: QueueClock = {
  now: () => Date.now(),
  sleep: (ms) => new Promise((done) => setTimeout(done, ms)),
};

export interface RequestQueue {
  /** Runs the task in its turn; answers what it answers. */
  add<T>(task: () => Promise<T>): Promise<T>;
  /** Whether nothing runs or waits. */
  idle(): boolean;
}

export function createRequestQueue(clock: QueueClock = realClock): RequestQueue {
  const starts: number[] = [];
  const waiting: (() => Promise<void>)[] = [];
  let running = false;

  async function nextStart(): Promise<void> {
    for (;;) {
      const now = clock.now();
      while (starts.length > 0 && now - starts[0] > WINDOW_MS) starts.shift();
      if (starts.length < STARTS_PER_WINDOW) return;
      await clock.sleep(WINDOW_MS - (now - starts[0]) + MARGIN_MS);
    }
  }

  // One loop drains the queue; tasks added meanwhile join it.
  async function drain(): Promise<void> {
    if (running) return;
    running = true;
    try {
      while (waiting.length > 0) {
        await nextStart();
        const task = waiting.shift() as () => Promise<void>;
        starts.push(clock.now());
        await task();
      }
    } finally {
      running = false;
    }
  }

  return {
    add<T>(task: () => Promise<T>): Promise<T> {
      const done = new Promise<T>((resolve, reject) => {
        waiting.push(() => task().then(resolve, reject));
      });
      void drain();
      return done;
    },
    idle: () => !running && waiting.length === 0,
  };
}

/** The one queue of the page code, shared by every opening of the page. */
export const tvmazeRequestQueue = createRequestQueue();
