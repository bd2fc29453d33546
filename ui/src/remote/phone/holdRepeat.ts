// Holding a D-pad direction on the phone: the key at once, again after
// 350 ms, then ever faster (220 ms less 15 ms per repeat, never under 60 ms).

export const FIRST_REPEAT_MS = 350;
export const START_INTERVAL_MS = 220;
export const INTERVAL_STEP_MS = 15;
export const FASTEST_INTERVAL_MS = 60;

/** Starts sending; answers the stop for release, leaving the button or a new press. */
export function holdToRepeat(send: () => void): () => void {
  let interval = START_INTERVAL_MS;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const repeat = () => {
    send();
    interval = Math.max(FASTEST_INTERVAL_MS, interval - INTERVAL_STEP_MS);
    timer = setTimeout(repeat, interval);
  };
  send();
  timer = setTimeout(repeat, FIRST_REPEAT_MS);
  return () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}
