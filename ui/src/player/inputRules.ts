// The player's answers to the wheel, the controllers' rows and the seek keys,
// as plain rules: where a seek lands and what volume a step gives.

/** A seek's bound when the duration is not known (a live stream). */
export const UNKNOWN_DURATION_SECONDS = 999_999;
export const VOLUME_STEP = 5;
export const WHEEL_SEEK_SECONDS = 10;

/** The position plus delta, kept between 0 and the duration. */
export function seekTarget(position: number, duration: number, delta: number): number {
  const end = Number.isFinite(duration) && duration > 0 ? duration : UNKNOWN_DURATION_SECONDS;
  const from = Number.isFinite(position) ? position : 0;
  return Math.min(end, Math.max(0, from + delta));
}

/** The largest volume the user allowed (100 when unset). */
export function maxVolumeOf(subtitleSettings: unknown): number {
  const value = Number((subtitleSettings as { audioMaxVolume?: unknown } | null | undefined)?.audioMaxVolume);
  return Number.isFinite(value) && value > 0 ? value : 100;
}

/** A volume kept between 0 and the maximum. */
export function clampVolume(volume: number, max: number): number {
  return Math.min(max, Math.max(0, Number.isFinite(volume) ? Math.round(volume) : 0));
}

/**
 * What a wheel turn over the video does: on a movie, an episode or a
 * recording with wheel seeking on, a seek of 10 s (up forward, unless
 * inverted); otherwise a volume step of 5 (up louder).
 */
export function wheelAction(
  deltaY: number,
  onDemand: boolean,
  options: { seek: boolean; invert: boolean },
): { kind: 'seek'; delta: number } | { kind: 'volume'; delta: number } | null {
  if (deltaY === 0 || !Number.isFinite(deltaY)) return null;
  const up = deltaY < 0;
  if (onDemand && options.seek) return { kind: 'seek', delta: (up !== options.invert ? 1 : -1) * WHEEL_SEEK_SECONDS };
  return { kind: 'volume', delta: up ? VOLUME_STEP : -VOLUME_STEP };
}

const OWN_WHEEL = 'input, textarea, select, [contenteditable=""], [contenteditable="true"], [role="dialog"], [role="alertdialog"], [role="menu"], [role="listbox"]';

/**
 * Whether a wheel turn that started at `target` is the shell's: not inside a
 * field, an open dialog or menu, or anything that itself scrolls up and down.
 */
export function wheelIsTheShells(target: EventTarget | null, root: Element): boolean {
  let element = target instanceof Element ? target : null;
  if (element?.closest(OWN_WHEEL)) return false;
  while (element !== null && element !== root) {
    if (element instanceof HTMLElement && element.scrollHeight > element.clientHeight) {
      const overflow = getComputedStyle(element).overflowY;
      if (overflow === 'auto' || overflow === 'scroll') return false;
    }
    element = element.parentElement;
  }
  return true;
}
