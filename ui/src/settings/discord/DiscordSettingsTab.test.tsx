import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { installFakeDesktop, resetPage } from '../../common/settings/__fixtures__/fakeDesktop';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { DiscordSettingsTab } from './DiscordSettingsTab';

afterEach(() => {
  cleanup();
  resetPage();
});

const change = vi.fn();

function Tab({ initial }: { initial: Record<string, unknown> }) {
  const [values, setValues] = useState(initial);
  const overlay = {
    values,
    change: (key: string, value: unknown) => {
      change(key, value);
      setValues((current) => ({ ...current, [key]: value }));
    },
  } as unknown as SettingsScreenProps['overlay'];
  return <DiscordSettingsTab {...({ overlay } as SettingsScreenProps)} />;
}

async function open(available: boolean, initial: Record<string, unknown> = {}) {
  const desktop = installFakeDesktop();
  desktop.on('discord_presence_available', () => available);
  render(<Tab initial={initial} />);
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

const switchNamed = (name: string) => screen.queryByRole('switch', { name }) as HTMLInputElement | null;
const DETAILS = ['Hide the title', 'Show while paused', 'Show while browsing', 'Show poster', 'Show elapsed time'];

describe('the Discord tab', () => {
  it('shows the five details only while the presence is on, and writes each switch through the overlay', async () => {
    change.mockClear();
    await open(true);
    expect(screen.getByRole('status').textContent).toContain('Discord Rich Presence is Disabled');
    expect(DETAILS.map((name) => switchNamed(name))).toEqual(DETAILS.map(() => null));

    fireEvent.click(switchNamed('Show on Discord')!);
    expect(change).toHaveBeenLastCalledWith('discordRichPresence', true);
    expect(screen.getByRole('status').textContent).toContain('Discord Rich Presence is Active');
    expect(DETAILS.map((name) => switchNamed(name)?.checked)).toEqual([false, true, true, true, true]);

    fireEvent.click(switchNamed('Show poster')!);
    expect(change).toHaveBeenLastCalledWith('discordShowPoster', false);
    expect(switchNamed('Show poster')!.checked).toBe(false);
  });

  it('says so when the build cannot publish, with the option stored on left alone', async () => {
    change.mockClear();
    await open(false, { discordRichPresence: true });
    expect(screen.getByRole('note').textContent).toContain('carries no Discord application id');
    expect(screen.getByRole('status').textContent).toContain('Inactive');
    expect(switchNamed('Show on Discord')).toBeNull();
    expect(change).not.toHaveBeenCalled();
  });
});
