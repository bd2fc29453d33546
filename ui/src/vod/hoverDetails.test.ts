// @vitest-environment node
// Where the hover card stands beside its card, and the faces without photos.
import { describe, expect, it } from 'vitest';
import { castInitials, hoverCardPlacement, seasonsAndEpisodes } from './hoverDetails';

const view = { width: 1600, height: 1000 };
const card = (left: number, top: number) => ({ left, right: left + 160, top, bottom: top + 240 });

describe('the hover card', () => {
  it.each([
    ['a card on the left, pointer high: to its right, top at the pointer less 20', card(100, 100), 150, 1, { left: 272, top: 130, maxHeight: 846 }],
    ['a card on the right: to its left, anchored from below in the lower half', card(1300, 600), 800, 1, { left: 968, bottom: 180, maxHeight: 796 }],
    ['a left-half card too near the right edge goes to the left', { left: 340, right: 655, top: 100, bottom: 340 }, 120, 1, { left: 8, top: 100, maxHeight: 876 }],
    ['without a pointer, the card top in the upper half; zoom divides', card(100, 40), undefined, 2, { left: 142, top: 12, maxHeight: 464 }],
  ])('%s', (what, rect, pointerY, zoom, expected) => {
    const viewport = what.includes('right edge') ? { width: 1000, height: 1000 } : view;
    expect(hoverCardPlacement(rect, pointerY, viewport, zoom)).toEqual(expected);
  });

  it('names faces by their initials and counts seasons and episodes', () => {
    expect(castInitials('Cher')).toBe('CH');
    expect(castInitials('Mary Ann Evans')).toBe('ME');
    expect(seasonsAndEpisodes([{ season: 1 }, { season: 1 }, { season: 2 }])).toEqual({ seasons: 2, episodes: 3 });
    expect(seasonsAndEpisodes([{ id: 'a' }])).toEqual({ seasons: 1, episodes: 1 });
    expect(seasonsAndEpisodes([])).toBeNull();
  });
});
