// The cells over the sports preview per multiview layout: the places the
// multiview lays its viewers over, and the main cell the main player goes to.
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { SportsMultiviewOverlay } from './SportsMultiviewOverlay';

afterEach(cleanup);

describe('the sports multiview cells', () => {
  it.each([
    ['pip', false, ['sports-slot-container-2']],
    ['sbs', true, ['sports-slot-container-2']],
    ['2x2', true, ['sports-slot-container-2', 'sports-slot-container-3', 'sports-slot-container-4']],
    ['bigbottom', true, ['sports-slot-container-2', 'sports-slot-container-3', 'sports-slot-container-4']],
  ])('%s', (layout, main, slots) => {
    const onMainCell = vi.fn();
    const { container } = render(<SportsMultiviewOverlay layout={layout} onMainCell={onMainCell} />);
    expect([...container.querySelectorAll('.sports-mv-slot')].map((slot) => slot.id)).toEqual(slots);
    expect(container.querySelector('.sports-mv-main') !== null).toBe(main);
    expect(onMainCell).toHaveBeenCalledTimes(main ? 1 : 0);
    if (main) expect(container.querySelector('.sports-mv-main')?.textContent).toContain('Main Player');
  });
});
