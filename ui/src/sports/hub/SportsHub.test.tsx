// The hub's frame: which registered tab draws, and a screen that fails to
// draw kept inside its boundary until "Try Again" draws it afresh.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { HUB_TABS, shownTab, type HubTab } from './hubTabs';
import { SportsErrorBoundary } from './SportsErrorBoundary';

afterEach(cleanup);

describe('the tab registry', () => {
  const tabs: HubTab[] = [
    { id: 'live', labelKey: 'sports:tabs.live', component: () => null },
    { id: 'upcoming', labelKey: 'sports:tabs.upcoming', component: () => null },
  ];
  it.each([
    ['the chosen tab', 'upcoming', 'upcoming'],
    ['the first tab for one whose screen is not built', 'settings', 'live'],
  ])('draws %s', (_, selected, shown) => {
    expect(shownTab(tabs, selected)?.id).toBe(shown);
  });

  it('starts with the live and upcoming tabs', () => {
    expect(HUB_TABS.map((tab) => tab.id).slice(0, 2)).toEqual(['live', 'upcoming']);
  });
});

describe('the error boundary of a sports screen', () => {
  it('shows the fault with "Try Again", which draws the screen again', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    let broken = true;
    const Screen = () => {
      if (broken) throw new Error('standings had no rows');
      return <p>standings</p>;
    };
    render(
      <div>
        <span>tab bar</span>
        <SportsErrorBoundary>
          <Screen />
        </SportsErrorBoundary>
      </div>,
    );
    expect(screen.getByRole('alert').textContent).toBe('Something went wrongstandings had no rowsTry Again');
    expect(screen.getByText('tab bar')).toBeTruthy();
    broken = false;
    fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    expect(screen.getByText('standings')).toBeTruthy();
  });

  it('shows the given fallback, or the general text for a fault without a message', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const Throws = () => {
      throw new Error('');
    };
    const { unmount } = render(
      <SportsErrorBoundary fallback={<p>no scores</p>}>
        <Throws />
      </SportsErrorBoundary>,
    );
    expect(screen.getByText('no scores')).toBeTruthy();
    unmount();
    render(
      <SportsErrorBoundary>
        <Throws />
      </SportsErrorBoundary>,
    );
    expect(screen.getByText('An unexpected error occurred while loading sports data.')).toBeTruthy();
  });
});
