// The bindings editor inside the settings overlay, against a recording
// settings file: listening for a key or mouse button, and the reset question.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { installFakeStorage, type FakeStorage } from '../panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../panel/SettingsPanel';

const settingsAtStart = useSettingsStore.getState();
let storage: FakeStorage;

beforeEach(() => {
  storage = installFakeStorage({ v3DefaultMigrated: true });
  useSettingsStore.setState(settingsAtStart, true);
});
afterEach(() => {
  cleanup();
  storage.remove();
});

async function openEditor() {
  render(<SettingsPanel onClose={vi.fn()} initialTab="shortcuts" />);
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  return screen.getByRole('region', { name: 'Keyboard Shortcuts' });
}

const keyOf = (editor: HTMLElement, label: string) => within(editor).getByRole('button', { name: label });

describe('ShortcutsEditor', () => {
  it.each([
    ['a key', () => fireEvent.keyDown(window, { key: 'h', code: 'KeyH' }), 'h', 'H'],
    ['the back mouse button', () => fireEvent.mouseDown(window, { button: 3 }), 'MouseBack', 'Mouse Back (X1)'],
    ['Escape, as pressed', () => fireEvent.keyDown(window, { key: 'Escape', code: 'Escape' }), 'Escape', 'Esc'],
  ])('binds %s while listening, ignoring a modifier alone', async (_name, pressIt, binding, label) => {
    const editor = await openEditor();
    expect(keyOf(editor, 'Toggle Guide').textContent).toBe('G');
    fireEvent.click(keyOf(editor, 'Toggle Guide'));
    expect(keyOf(editor, 'Toggle Guide').textContent).toBe('Press a key or mouse button...');
    fireEvent.keyDown(window, { key: 'Shift', code: 'ShiftLeft' });
    act(pressIt);
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(keyOf(editor, 'Toggle Guide').textContent).toBe(label);
    expect(storage.writes).toContainEqual({ shortcuts: { toggleGuide: binding } });
    expect(screen.getByRole('region', { name: 'Keyboard Shortcuts' })).toBeTruthy();
  });

  it('"Reset to Defaults" asks first; only confirming clears the bindings', async () => {
    useSettingsStore.setState({ shortcuts: { toggleGuide: 'h' } });
    storage.stored.shortcuts = { toggleGuide: 'h' };
    const editor = await openEditor();
    expect(keyOf(editor, 'Toggle Guide').textContent).toBe('H');
    fireEvent.click(within(editor).getByRole('button', { name: 'Reset to Defaults' }));
    const question = screen.getByRole('alertdialog', { name: 'Reset Shortcuts' });
    expect(question.textContent).toContain('Are you sure you want to reset all keyboard shortcuts to their default values?');
    fireEvent.click(within(question).getByRole('button', { name: 'Cancel' }));
    expect(storage.writes).toEqual([]);
    fireEvent.click(within(editor).getByRole('button', { name: 'Reset to Defaults' }));
    fireEvent.click(within(screen.getByRole('alertdialog', { name: 'Reset Shortcuts' })).getByRole('button', { name: 'Reset to Defaults' }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(storage.writes).toContainEqual({ shortcuts: {} });
    expect(keyOf(editor, 'Toggle Guide').textContent).toBe('G');
  });
});
