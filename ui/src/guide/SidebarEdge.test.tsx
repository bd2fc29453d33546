// The way back to a hidden category strip without auto-hide: the "Show
// Sidebar" button comes with the pointer in the middle band of the left edge
// and stays while the pointer is on it, also on its part past the edge strip
// (the button is wider than the strip), so its middle can be clicked.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { EDGE_PX } from '../vod/SidebarShowButton';
import { SidebarEdge } from './SidebarEdge';

afterEach(cleanup);

// The middle of the band in jsdom's window.
const middle = () => window.innerHeight / 2;
const moveTo = (target: Element, x: number, y = middle()) => act(() => void fireEvent.mouseMove(target, { clientX: x, clientY: y }));

describe('the Show Sidebar button at the left edge', () => {
  it('shows in the band, stays on the pointer past the edge strip, and goes once the pointer leaves it there', () => {
    const onShow = vi.fn();
    render(<SidebarEdge autohide={false} onShow={onShow} />);
    const button = screen.getByRole('button', { name: 'Show Sidebar' });
    expect(button.classList.contains('shown')).toBe(false);
    moveTo(document.body, 20);
    expect(button.classList.contains('shown')).toBe(true);
    // On the button's far half, beyond the strip that brings it.
    moveTo(button, EDGE_PX + 40);
    expect(button.classList.contains('shown')).toBe(true);
    fireEvent.click(button);
    expect(onShow).toHaveBeenCalledTimes(1);
    // The same distance from the edge off the button hides it.
    moveTo(document.body, EDGE_PX + 40);
    expect(button.classList.contains('shown')).toBe(false);
  });
});
