// Where the hover card of a catalogue title stands beside its card, and what
// it shows of the addon's meta: the pure parts, measured in page pixels.

export const HOVER_CARD_WIDTH = 320;
const GAP = 12;
const EDGE = 16;

export interface Placement {
  left: number;
  top?: number;
  bottom?: number;
  maxHeight: number;
}

/**
 * The card beside the hovered card: to the right of a card in the left half
 * of the window unless it would come within 16 pixels of the right edge,
 * mirrored for the right half; vertically anchored at the pointer (else the
 * card's top in the upper half, its bottom in the lower half). Everything is
 * in units of the app zoom.
 */
export function hoverCardPlacement(
  rect: { left: number; right: number; top: number; bottom: number },
  pointerY: number | undefined,
  viewport: { width: number; height: number },
  zoom = 1,
): Placement {
  const z = zoom > 0 ? zoom : 1;
  const width = viewport.width / z;
  const height = viewport.height / z;
  const left = rect.left / z;
  const right = rect.right / z;
  const toRight = right + GAP;
  const toLeft = left - GAP - HOVER_CARD_WIDTH;
  const inLeftHalf = (left + right) / 2 < width / 2;
  const x = inLeftHalf
    ? toRight + HOVER_CARD_WIDTH > width - EDGE
      ? toLeft
      : toRight
    : toLeft < EDGE
      ? toRight
      : toLeft;
  const upper = ((pointerY ?? (rect.top + rect.bottom) / 2) / z) < height / 2;
  const anchor = pointerY !== undefined ? pointerY / z : upper ? rect.top / z : rect.bottom / z;
  if (upper) {
    const top = Math.max(12, anchor - 20);
    return { left: x, top, maxHeight: height - 24 - top };
  }
  const bottom = Math.max(12, height - anchor - 20);
  return { left: x, bottom, maxHeight: height - 24 - bottom };
}

/** Two letters for a face without a photo: the first two of one word, else the first and last initials. */
export function castInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '';
  if (words.length === 1) return Array.from(words[0]).slice(0, 2).join('').toUpperCase();
  return (Array.from(words[0])[0] + Array.from(words[words.length - 1])[0]).toUpperCase();
}

/** Seasons (distinct season numbers, else 1 when there are videos) and episodes of a series meta. */
export function seasonsAndEpisodes(videos: unknown): { seasons: number; episodes: number } | null {
  if (!Array.isArray(videos) || videos.length === 0) return null;
  const seasons = new Set(videos.map((v) => (v as { season?: unknown })?.season).filter((s) => typeof s === 'number'));
  return { seasons: seasons.size > 0 ? seasons.size : 1, episodes: videos.length };
}
