// Which element a direction key moves to, by on-screen geometry alone: the
// page's elements are described first (their boxes and what kind of thing
// they are), so the choice itself is plain arithmetic over rectangles.

export type Direction = 'up' | 'down' | 'left' | 'right';

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The element the move starts from. */
export interface Origin {
  box: Box;
  channel?: boolean;
  favorite?: boolean;
  program?: boolean;
  /** A media card or inside one. */
  mediaCard?: boolean;
  inSidebar?: boolean;
  inAlphabetRail?: boolean;
  inToolbar?: boolean;
  inDetail?: boolean;
  /** Inside the left sidebar or the category strip. */
  inSideChrome?: boolean;
  inRowOrRail?: boolean;
  /** The nearest scrolling ancestor (not the region's scroller) when it can still scroll this way by more than 10 px. */
  scrollLimit?: Box | null;
  /** The card grid's scroller is scrolled down by more than 100 px. */
  gridScrolled?: boolean;
}

/** One element the move may land on. */
export interface Candidate {
  box: Box;
  channel?: boolean;
  program?: boolean;
  /** A programme on air. */
  onAir?: boolean;
  mediaCard?: boolean;
  /** A card the sidebar leads to: media card, local poster, playlist card, or inside a shown playlists view. */
  sidebarTarget?: boolean;
  inDetail?: boolean;
  inToolbar?: boolean;
  /** Inside the left sidebar, the category strip or the alphabet rail. */
  inSideChrome?: boolean;
  inRowOrRail?: boolean;
  inHero?: boolean;
  /** Inside the origin's scroll limit element. */
  insideScrollLimit?: boolean;
}

const QUALIFY_PX = 4;
export const SECONDARY_WEIGHT = 2.5;
/** More than a lane's earlier blocks can stand in front of the one on air. */
const ON_AIR_BONUS = 2000;

const centre = (box: Box) => ({ x: box.left + box.width / 2, y: box.top + box.height / 2 });
const vertical = (direction: Direction) => direction === 'up' || direction === 'down';

/** Centre-to-centre vector from a box to another. */
export function offset(from: Box, to: Box): { dx: number; dy: number } {
  const a = centre(from);
  const b = centre(to);
  return { dx: b.x - a.x, dy: b.y - a.y };
}

/** Whether a vector points more than 4 px the given way. */
export function pointsTo(direction: Direction, dx: number, dy: number): boolean {
  switch (direction) {
    case 'right':
      return dx > QUALIFY_PX;
    case 'left':
      return dx < -QUALIFY_PX;
    case 'down':
      return dy > QUALIFY_PX;
    default:
      return dy < -QUALIFY_PX;
  }
}

/** Distance along the direction plus 2.5 times the distance across it. */
export function baseScore(direction: Direction, dx: number, dy: number): number {
  const [primary, secondary] = vertical(direction) ? [dy, dx] : [dx, dy];
  return Math.abs(primary) + SECONDARY_WEIGHT * Math.abs(secondary);
}

/** A candidate's score for a move, or null when it does not qualify. Lower is better. */
export function scoreCandidate(direction: Direction, from: Origin, to: Candidate): number | null {
  const { dx, dy } = offset(from.box, to.box);
  if (!pointsTo(direction, dx, dy)) return null;
  let score = baseScore(direction, dx, dy);
  const upDown = vertical(direction);

  if (upDown && from.channel && !to.channel) return null;
  if (direction === 'right' && from.favorite && to.channel && Math.abs(dy) < 30) score -= 200;
  if (direction === 'right' && from.channel && to.program && Math.abs(dy) < 30) score -= 300;
  // Into a lane the programme on air comes first, as the guide's own arrow keys enter it, not an earlier one still drawn.
  if (direction === 'right' && from.channel && to.onAir && Math.abs(dy) < 30) score -= ON_AIR_BONUS;
  if (upDown && from.channel && to.channel && Math.abs(dx) < 60) score -= 150;
  if (upDown && from.program && to.program && Math.abs(dx) < 120) score -= 150;
  if (!upDown && from.inDetail && to.inDetail && Math.abs(dy) < 30) score -= 300;
  if (direction === 'right' && from.inSidebar) {
    if (!to.sidebarTarget) return null;
    const originY = centre(from.box).y;
    if (to.box.top <= originY && originY <= to.box.top + to.box.height) score -= 800;
    else if (Math.abs(dy) < 260) score -= 300;
  }
  if (direction === 'left' && from.inAlphabetRail) {
    if (!to.mediaCard) return null;
    score = 3 * Math.abs(dy) + Math.abs(dx);
    if (Math.abs(dy) < 180) score -= 500;
  }
  if (direction === 'right' && from.mediaCard && to.mediaCard && Math.abs(dy) < 60) score -= 400;
  if (upDown && from.mediaCard && to.mediaCard && Math.abs(dx) < 120) score -= 150;
  if (direction === 'down' && from.inToolbar && to.mediaCard) score -= 600;
  if (direction === 'up' && from.mediaCard && to.inToolbar && from.gridScrolled) return null;
  if (direction === 'down' && from.mediaCard && to.inToolbar) return null;
  if (upDown && !from.inSideChrome && to.inSideChrome) return null;
  if (upDown && from.mediaCard && !to.mediaCard && !(direction === 'up' && to.inToolbar)) return null;
  if (upDown && from.inRowOrRail && !to.inRowOrRail && !(direction === 'up' && to.inHero)) return null;
  if (upDown && from.scrollLimit) {
    const limit = from.scrollLimit;
    const inside = to.insideScrollLimit && to.box.top + to.box.height > limit.top + QUALIFY_PX && to.box.top < limit.top + limit.height - QUALIFY_PX;
    if (!inside) return null;
  }
  return score;
}

/** The index of the winning candidate (the first of equal scores), or -1 when none qualifies. */
export function pickCandidate(direction: Direction, from: Origin, candidates: readonly Candidate[]): number {
  let best = -1;
  let bestScore = Infinity;
  candidates.forEach((candidate, index) => {
    const score = scoreCandidate(direction, from, candidate);
    if (score !== null && score < bestScore) {
      best = index;
      bestScore = score;
    }
  });
  return best;
}

/**
 * The fallback's choice when the focus has gone (off screen, or removed):
 * the nearest by abs(primary) + 2.5 × abs(secondary) from a point, those lying
 * more than 4 px the move's way preferred.
 */
export function pickNearest(direction: Direction, point: { x: number; y: number }, boxes: readonly Box[]): number {
  const vectors = boxes.map((box) => {
    const c = centre(box);
    return { dx: c.x - point.x, dy: c.y - point.y };
  });
  const ahead = vectors.map((v) => pointsTo(direction, v.dx, v.dy));
  const useAll = !ahead.some(Boolean);
  let best = -1;
  let bestScore = Infinity;
  vectors.forEach((v, index) => {
    if (!useAll && !ahead[index]) return;
    const score = baseScore(direction, v.dx, v.dy);
    if (score < bestScore) {
      best = index;
      bestScore = score;
    }
  });
  return best;
}
