// The widget switches keep their state in page storage: the strip's mode
// cycles off, autohide, persistent, off; the sidebar stores "true" or nothing.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../../i18n/setup';
import { LiveWidgetSwitches } from './LiveWidgetSwitches';
import { SIDEBAR_KEY, TICKER_MODE_KEY, useSportsWidgetSettings } from './widgetSettings';

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  useSportsWidgetSettings.setState({ tickerMode: null, sidebarEnabled: false });
});

describe('LiveWidgetSwitches', () => {
  it('cycles the strip off, autohide, persistent and off again, storing the mode and removing it when off', () => {
    render(<LiveWidgetSwitches />);
    const seen: [string, string | null][] = [];
    for (let i = 0; i < 3; i++) {
      fireEvent.click(screen.getByTitle(/^Enables Live Sports Overlay/));
      seen.push([screen.getByTitle(/^Enables Live Sports Overlay/).textContent ?? '', window.localStorage.getItem(TICKER_MODE_KEY)]);
    }
    expect(seen).toEqual([
      ['Overlay: Autohide', 'autohide'],
      ['Overlay: Persistent', 'persistent'],
      ['Score Overlay', null],
    ]);
  });

  it('turns the sidebar on with "true" and off by removing the key', () => {
    render(<LiveWidgetSwitches />);
    const button = screen.getByRole('button', { name: 'Live Games Sidebar' });
    fireEvent.click(button);
    expect([button.getAttribute('aria-pressed'), window.localStorage.getItem(SIDEBAR_KEY)]).toEqual(['true', 'true']);
    fireEvent.click(button);
    expect([button.getAttribute('aria-pressed'), window.localStorage.getItem(SIDEBAR_KEY)]).toEqual(['false', null]);
  });
});
