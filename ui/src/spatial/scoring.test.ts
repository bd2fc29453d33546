// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { pickCandidate, pickNearest, scoreCandidate, type Box, type Candidate, type Direction, type Origin } from './scoring';

/** A 20 x 20 box centred on (x, y). */
const at = (x: number, y: number, width = 20, height = 20): Box => ({ left: x - width / 2, top: y - height / 2, width, height });

describe('the spatial scoring', () => {
  it('weighs the distance across 2.5 times: straight below at 100 px beats 60 down and 20 across (100 < 110)', () => {
    const from: Origin = { box: at(0, 0) };
    const straight: Candidate = { box: at(0, 100) };
    const diagonal: Candidate = { box: at(20, 60) };
    expect(scoreCandidate('down', from, straight)).toBe(100);
    expect(scoreCandidate('down', from, diagonal)).toBe(110);
    expect(pickCandidate('down', from, [diagonal, straight])).toBe(1);
  });

  it.each<[string, Direction, Box, number | null]>([
    ['right, 5 px across', 'right', at(5, 0), 5],
    ['right, 4 px across is not enough', 'right', at(4, 0), null],
    ['left', 'left', at(-30, 10), 55],
    ['up', 'up', at(0, -50), 50],
    ['down from below is behind', 'down', at(0, -50), null],
  ])('qualifies only what lies more than 4 px the way: %s', (_, direction, box, score) => {
    expect(scoreCandidate(direction, { box: at(0, 0) }, { box })).toBe(score);
  });

  it('takes a channel right onto the programme at its height over a closer button of another row (the 300 px bonus)', () => {
    const channel: Origin = { box: at(100, 200, 200, 60), channel: true };
    const programme: Candidate = { box: at(500, 200, 300, 60), program: true };
    const closerButton: Candidate = { box: at(260, 250, 40, 30) };
    // The button scores 160 + 2.5 × 50 = 285; the programme 400 - 300 = 100.
    expect(scoreCandidate('right', channel, closerButton)).toBe(285);
    expect(scoreCandidate('right', channel, programme)).toBe(100);
    expect(pickCandidate('right', channel, [closerButton, programme])).toBe(1);
    // Without the channel's bonus the nearer button would win.
    expect(pickCandidate('right', { box: channel.box }, [closerButton, programme])).toBe(0);
  });

  it('enters a lane at the programme on air, past an earlier one still drawn nearer', () => {
    const channel: Origin = { box: at(100, 200, 200, 60), channel: true };
    const earlier: Candidate = { box: at(350, 200, 300, 60), program: true };
    const onAir: Candidate = { box: at(800, 200, 600, 60), program: true, onAir: true };
    expect(pickCandidate('right', channel, [earlier, onAir])).toBe(1);
    // From anything else the nearer block stays the choice.
    expect(pickCandidate('right', { box: channel.box, program: true }, [earlier, onAir])).toBe(0);
  });

  it('moves up and down from a channel only to channels', () => {
    const channel: Origin = { box: at(100, 200, 200, 60), channel: true };
    const button: Candidate = { box: at(100, 240, 40, 20) };
    const next: Candidate = { box: at(100, 400, 200, 60), channel: true };
    expect(scoreCandidate('down', channel, button)).toBeNull();
    // 200 - 150 for a channel straight below.
    expect(scoreCandidate('down', channel, next)).toBe(50);
  });

  it('goes right from the sidebar to the card whose height holds the item, else one within 260 px, never elsewhere', () => {
    const item: Origin = { box: at(100, 500, 180, 40), inSidebar: true };
    const spanning: Candidate = { box: { left: 400, top: 420, width: 150, height: 220 }, mediaCard: true, sidebarTarget: true };
    const above: Candidate = { box: { left: 300, top: 180, width: 150, height: 220 }, mediaCard: true, sidebarTarget: true };
    const toolbarButton: Candidate = { box: at(300, 500, 40, 30) };
    // Without the bonuses the card above (dx 275, dy -210: 800) would lose only narrowly to the spanning one (dx 375, dy 30: 450).
    expect(scoreCandidate('right', item, spanning)).toBe(375 + 2.5 * 30 - 800);
    expect(scoreCandidate('right', item, above)).toBe(275 + 2.5 * 210 - 300);
    expect(scoreCandidate('right', item, toolbarButton)).toBeNull();
    expect(pickCandidate('right', item, [above, toolbarButton, spanning])).toBe(2);
  });

  it('keeps up and down from a card on cards (up: or the toolbar, unless the grid is scrolled)', () => {
    const card: Origin = { box: at(300, 500, 150, 220), mediaCard: true };
    const rail: Candidate = { box: at(300, 800, 20, 20), inSideChrome: true };
    const plain: Candidate = { box: at(300, 800, 40, 20) };
    const toolbar: Candidate = { box: at(300, 100, 40, 20), inToolbar: true };
    expect(scoreCandidate('down', card, plain)).toBeNull();
    expect(scoreCandidate('down', card, rail)).toBeNull();
    expect(scoreCandidate('up', card, toolbar)).toBe(400);
    expect(scoreCandidate('up', { ...card, gridScrolled: true }, toolbar)).toBeNull();
    expect(scoreCandidate('down', { box: toolbar.box, inToolbar: true }, { box: card.box, mediaCard: true })).toBe(400 - 600);
  });

  it('stays inside a list that can still scroll the way of the move', () => {
    const limit = { left: 0, top: 0, width: 400, height: 300 };
    const from: Origin = { box: at(100, 250, 200, 40), scrollLimit: limit };
    const inside: Candidate = { box: at(100, 290, 200, 40), insideScrollLimit: true };
    const below: Candidate = { box: at(100, 360, 200, 40) };
    expect(scoreCandidate('down', from, below)).toBeNull();
    expect(scoreCandidate('down', from, inside)).toBe(40);
  });

  it('answers -1 when nothing qualifies, and the first of equal scores', () => {
    const from: Origin = { box: at(0, 0) };
    expect(pickCandidate('up', from, [{ box: at(0, 50) }])).toBe(-1);
    expect(pickCandidate('down', from, [{ box: at(-10, 50) }, { box: at(10, 50) }])).toBe(0);
  });

  it('falls back to the nearest box, those ahead first, all of them when none is ahead', () => {
    const boxes = [at(0, -40), at(0, 300), at(200, 120)];
    // The box behind (140 away) is nearer than the one ahead (200), which wins.
    expect(pickNearest('down', { x: 0, y: 100 }, boxes)).toBe(1);
    expect(pickNearest('up', { x: 0, y: -100 }, boxes)).toBe(0);
  });
});
