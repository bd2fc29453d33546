// The live-sports entries of the widget choices: the strip in either mode and
// the live-games sidebar are added and removed there like the other widgets.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../../i18n/setup';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { useSportsWidgetSettings } from '../../sports';
import { HomeWidgetPanel } from './WidgetMenus';

useTestDatabase();
afterEach(() => {
  cleanup();
  useSportsWidgetSettings.getState().setTickerMode(null);
  useSportsWidgetSettings.getState().setSidebarEnabled(false);
});

const section = (name: string) => screen.queryByRole('group', { name });
const labels = (name: string) => [...(section(name)?.querySelectorAll('.widget-choice') ?? [])].map((entry) => entry.querySelector('.widget-choice-label')?.textContent ?? entry.textContent);

describe('the live-sports widget choices', () => {
  it('adds the strip in a mode and the sidebar, lists them as active and removes them', () => {
    render(<HomeWidgetPanel v3={false} onPickGroup={() => undefined} />);
    expect(labels('Add Widget').slice(0, 3)).toEqual(['Live Sports (Autohide)', 'Live Sports (Persistent)', 'Live Game Sidebar']);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Live Sports (Persistent)' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Live Game Sidebar' }));
    expect(window.localStorage.getItem('sportsOverlayWidget')).toBe('persistent');
    expect(window.localStorage.getItem('sportsLiveSidebarWidget')).toBe('true');
    expect(labels('Active Widgets')).toEqual(['Live Sports (Persistent)', 'Live Game Sidebar']);
    // The other mode stays offered and switches the strip to it.
    expect(labels('Add Widget').slice(0, 1)).toEqual(['Live Sports (Autohide)']);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Live Sports (Autohide)' }));
    expect(labels('Active Widgets')).toEqual(['Live Sports (Autohide)', 'Live Game Sidebar']);
    const active = section('Active Widgets')!;
    fireEvent.click(within(active).getByRole('button', { name: 'Stop Live Sports Overlay' }));
    fireEvent.click(within(active).getByRole('button', { name: 'Remove Live Game Sidebar' }));
    expect(section('Active Widgets')).toBeNull();
    expect([window.localStorage.getItem('sportsOverlayWidget'), window.localStorage.getItem('sportsLiveSidebarWidget')]).toEqual([null, null]);
  });
});
