// A fixed pseudo-random sequence (mulberry32) for the benchmarks' generated
// libraries: the same seed builds the same library on every run.
export function seededRandom(seed: number) {
  let state = seed;
  const next = () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return (t ^ (t >>> 14)) >>> 0;
  };
  const pick = <T>(list: readonly T[]) => list[next() % list.length];
  return { next, pick };
}
