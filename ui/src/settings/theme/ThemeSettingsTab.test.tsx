// Settings > Theme in the settings overlay: the preset grid, the OLED choice
// by version and theme, and the editor's changes reaching the settings file.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import '../../i18n/setup';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { installFakeStorage, type FakeStorage } from '../panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../panel/SettingsPanel';

const settingsAtStart = useSettingsStore.getState();
let storage: FakeStorage | null = null;

beforeEach(() => useSettingsStore.setState(settingsAtStart, true));
afterEach(() => {
  cleanup();
  storage?.remove();
  storage = null;
});

async function open(settings: Record<string, unknown>) {
  storage = installFakeStorage({ v3DefaultMigrated: true, ...settings });
  useSettingsStore.setState(settings);
  render(<SettingsPanel onClose={() => undefined} initialTab="theme" />);
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

const OLED = 'OLED Black Background';

describe('the preset sub-tab', () => {
  it('lists the custom tile and the 83 presets, the active one checked, and chooses a tile', async () => {
    await open({ theme: 'dark-cyan' });
    const grid = screen.getByRole('radiogroup', { name: 'Select Theme' });
    const tiles = within(grid).getAllByRole('radio');
    expect(tiles).toHaveLength(84);
    expect(tiles[0]).toHaveProperty('dataset.themeId', 'custom');
    expect(within(grid).getByRole('radio', { checked: true }).dataset.themeId).toBe('dark-cyan');
    fireEvent.click(within(grid).getByRole('radio', { name: /Ocean Glass/ }));
    expect(useSettingsStore.getState().theme).toBe('glass-ocean');
    expect(storage?.writes).toContainEqual({ theme: 'glass-ocean' });
    expect(document.body.textContent).not.toContain('settings:');
  });

  it.each([
    ['dark-cyan', 'v3', true],
    ['dark', undefined, true],
    ['dark-cyan', true, true],
    ['glass-ocean', 'v3', false],
    ['dark-cyan', 'v1', false],
    ['dark-cyan', false, false],
    ['dark-cyan', 'v2', false],
  ])('shows the OLED choice for %s in version %s: %s', async (theme, version, shown) => {
    await open({ theme, modernUiEnabled: version });
    expect(screen.queryByRole('checkbox', { name: new RegExp(OLED) }) !== null).toBe(shown);
  });

  it('names the active preset in the OLED hint and writes the choice', async () => {
    await open({ theme: 'dark-crimson', modernUiEnabled: 'v3' });
    const box = screen.getByRole('checkbox', { name: new RegExp(OLED) });
    expect(box.closest('label')?.textContent).toContain('Renders "Dark Crimson" surfaces as pure black');
    fireEvent.click(box);
    expect(useSettingsStore.getState().oledBlack).toBe(true);
    expect(storage?.writes).toContainEqual({ oledBlack: true });
  });

  it('moves through the tiles with the arrow keys, choosing as it goes', async () => {
    await open({ theme: 'dark' });
    const chosen = screen.getByRole('radio', { checked: true });
    chosen.focus();
    fireEvent.keyDown(chosen, { key: 'ArrowRight' });
    expect(useSettingsStore.getState().theme).toBe('light');
    expect(document.activeElement).toHaveProperty('dataset.themeId', 'light');
  });
});

describe('the custom sub-tab', () => {
  it('starts the custom theme from the preset on screen and opens the editor', async () => {
    await open({ theme: 'dark-cyan' });
    fireEvent.click(screen.getByRole('button', { name: /Customize "Dark Cyan"/ }));
    expect(useSettingsStore.getState().theme).toBe('custom');
    expect(screen.getByRole('tab', { selected: true }).textContent).toContain('Custom Theme');
    expect(screen.getByText('Your custom theme is active. Any changes you make below will apply in real time!')).toBeTruthy();
  });

  it('writes an accent change as one patch of the custom configuration', async () => {
    await open({ theme: 'custom' });
    expect(screen.getByRole('tab', { selected: true }).textContent).toContain('Custom Theme');
    fireEvent.input(screen.getByLabelText('Primary Theme Accent Color'), { target: { value: '#ff8800' } });
    expect(useSettingsStore.getState().customThemeConfig.accentColor).toBe('#ff8800');
    const last = storage?.writes.at(-1) as { customThemeConfig?: { accentColor?: string } };
    expect(last.customThemeConfig?.accentColor).toBe('#ff8800');
  });

  it('saves the current design under a name, then shows it in the list', async () => {
    await open({ theme: 'custom', savedCustomThemes: [] });
    expect(screen.getByText('No custom themes saved yet. Use the input above to save your first!')).toBeTruthy();
    const save = screen.getByRole('button', { name: 'Save' });
    expect(save).toHaveProperty('disabled', true);
    fireEvent.change(screen.getByPlaceholderText('e.g. My Cool Neon, Ocean Blue...'), { target: { value: ' Mine ' } });
    fireEvent.click(save);
    const list = screen.getByRole('list', { name: 'Your Saved Themes' });
    expect(within(list).getByText('Mine')).toBeTruthy();
    expect(useSettingsStore.getState().theme).toBe('custom');
  });

  it('shows an import failure under the buttons, and success after a good paste', async () => {
    await open({ theme: 'custom', savedCustomThemes: [] });
    const area = screen.getByPlaceholderText('Paste exported theme JSON string here...');
    fireEvent.change(area, { target: { value: '{}' } });
    fireEvent.click(screen.getByRole('button', { name: 'Import Clipboard Paste' }));
    expect(screen.getByRole('alert').textContent).toBe('⚠️ Not a valid theme configuration (missing backgroundType)');
    fireEvent.change(area, { target: { value: '{"backgroundType":"gradient","themeName":"Shared"}' } });
    fireEvent.click(screen.getByRole('button', { name: 'Import Clipboard Paste' }));
    expect(screen.getByRole('status').textContent).toBe('✓ Theme imported successfully!');
    expect((area as HTMLTextAreaElement).value).toBe('');
    expect(within(screen.getByRole('list', { name: 'Your Saved Themes' })).getByText('Shared')).toBeTruthy();
  });
});
