import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import '../../../i18n/setup';
import { defaultControllerChords, defaultControllerMappings } from '../../../common/settings/defaults';
import { useSettingsStore } from '../../../common/settings/useSettingsStore';
import { SettingsPanel } from '../../../settings';
import { chordAction, clearModifiers, trackModifier } from '../../controller/resolve';
import { controllerSettings } from '../../controller/state';
import { tick, useTabPage } from '../__fixtures__/tabPage';
import { PAD_BUTTONS } from './padMaps';

const page = useTabPage();

async function openTab() {
  const view = render(<SettingsPanel onClose={() => {}} initialTab="controllers" />);
  await tick(0);
  return view;
}
const section = (title: string) => screen.getByRole('heading', { name: title }).closest('section')!;
const choice = (scope: HTMLElement, name: string) => within(scope).getByRole('combobox', { name }) as HTMLSelectElement;
const buttonName = (id: string) => screen.getByText((_, el) => el?.closest(`[data-button="${id}"]`) !== null && el?.tagName === 'STRONG').textContent!;

describe('button mapping', () => {
  it('lays a stored {south: "back"} over the defaults, stores the whole map on a choice, and resets', async () => {
    page.storage.stored.controllerMappings = { south: 'back' };
    await openTab();
    const mapping = section('Button Mapping Customization');
    const shown = Object.fromEntries(PAD_BUTTONS.map((id) => [id, choice(mapping, buttonName(id)).value]));
    const defaults = defaultControllerMappings();
    expect(shown).toEqual(Object.fromEntries(PAD_BUTTONS.map((id) => [id, id === 'south' ? 'back' : defaults[id]])));

    fireEvent.change(choice(mapping, 'Y / Triangle (Top Button)'), { target: { value: 'open_sports' } });
    expect(useSettingsStore.getState().controllerMappings).toEqual({ ...defaults, south: 'back', north: 'open_sports' });
    expect(page.storage.writes.at(-1)).toEqual({ controllerMappings: { ...defaults, south: 'back', north: 'open_sports' } });

    fireEvent.click(within(mapping).getByRole('button', { name: 'Reset to Defaults' }));
    expect(page.storage.stored.controllerMappings).toEqual(defaults);
    expect(choice(mapping, 'A / Cross (Bottom Button)').value).toBe('select');
  });

  it.each([
    ['toggle_guide', 'toggle_livetv'],
    ['no_such_action', 'none'],
  ])('shows a stored %s as %s', async (stored, shown) => {
    page.storage.stored.controllerMappings = { select: stored };
    await openTab();
    expect(choice(section('Button Mapping Customization'), 'Select / Back / Share').value).toBe(shown);
  });
});

describe('button combinations', () => {
  it('stores a chord under "modifier+button", reads it back after reopening, and the controller input carries it out', async () => {
    const first = await openTab();
    let chords = section('Button Combinations');
    expect(within(chords).getByRole('tab', { name: 'L1 / LB' }).getAttribute('aria-selected')).toBe('true');
    expect(choice(chords, 'L1 / LB + X / Square (Left Button)').value).toBe('toggle_overlay');
    expect(choice(chords, 'L1 / LB + D-Pad Up').value).toBe('none');
    fireEvent.click(within(chords).getByRole('tab', { name: 'R2 / RT' }));
    expect(choice(chords, 'R2 / RT + A / Cross (Bottom Button)').value).toBe('search');
    fireEvent.change(choice(chords, 'R2 / RT + D-Pad Left'), { target: { value: 'epg_shift_backward' } });
    expect(page.storage.stored.controllerChords).toEqual({ ...defaultControllerChords(), 'right_trigger+dpad_left': 'epg_shift_backward' });

    trackModifier('right_trigger', true);
    expect(chordAction('dpad_left', controllerSettings())).toBe('epg_shift_backward');
    clearModifiers();

    first.unmount();
    await openTab();
    chords = section('Button Combinations');
    fireEvent.click(within(chords).getByRole('tab', { name: 'R2 / RT' }));
    expect(choice(chords, 'R2 / RT + D-Pad Left').value).toBe('epg_shift_backward');
    fireEvent.click(within(chords).getByRole('button', { name: 'Reset to Defaults' }));
    expect(page.storage.stored.controllerChords).toEqual(defaultControllerChords());
    expect(choice(chords, 'R2 / RT + D-Pad Left').value).toBe('none');
  });

  it('walks the modifier tabs with the arrow keys', async () => {
    await openTab();
    const chords = section('Button Combinations');
    const first = within(chords).getByRole('tab', { name: 'L1 / LB' });
    first.focus();
    fireEvent.keyDown(first, { key: 'ArrowLeft' });
    const last = within(chords).getByRole('tab', { name: 'R2 / RT' });
    expect(last.getAttribute('aria-selected')).toBe('true');
    expect(document.activeElement).toBe(last);
    fireEvent.keyDown(last, { key: 'ArrowRight' });
    expect(first.getAttribute('aria-selected')).toBe('true');
  });
});

describe('the stick and d-pad sliders', () => {
  it('show their values and write once the drag settles', async () => {
    await openTab();
    const deadzone = screen.getByRole('slider', { name: 'Analog Stick Deadzone (45%)' });
    fireEvent.change(deadzone, { target: { value: '0.25' } });
    fireEvent.change(deadzone, { target: { value: '0.3' } });
    expect(screen.getByRole('slider', { name: 'Analog Stick Deadzone (30%)' })).toBe(deadzone);
    expect(deadzone.parentElement!.querySelector('output')!.textContent).toBe('30%');
    const delay = screen.getByRole('slider', { name: 'D-Pad Hold Delay (350ms)' });
    fireEvent.change(delay, { target: { value: '500' } });
    const speed = screen.getByRole('slider', { name: 'D-Pad Repeat Speed' });
    expect(speed.parentElement!.querySelector('output')!.textContent).toBe('220 ms');
    fireEvent.change(speed, { target: { value: '120' } });
    expect(useSettingsStore.getState().controllerDeadzone).toBe(0.3);
    expect(page.storage.writes.some((write) => 'controllerDeadzone' in write)).toBe(false);
    await tick(300);
    expect(page.storage.writes.filter((write) => 'controllerDeadzone' in write)).toEqual([
      { controllerDeadzone: 0.3, controllerRepeatDelayMs: 500, controllerRepeatIntervalMs: 120 },
    ]);
    expect(controllerSettings()).toMatchObject({ controllerDeadzone: 0.3, controllerRepeatDelayMs: 500, controllerRepeatIntervalMs: 120 });
  });
});
