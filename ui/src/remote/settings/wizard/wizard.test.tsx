import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import '../../../i18n/setup';
import { useSettingsStore } from '../../../common/settings/useSettingsStore';
import { SettingsPanel } from '../../../settings';
import { onControllerButton } from '../../controller';
import { handleNativeButton, handleNativeStick } from '../../controller/native';
import { createPoller, type PadLike } from '../../controller/poller';
import { controllerCapture, resetControllerStateForTests } from '../../controller/state';
import { tick, useTabPage } from '../__fixtures__/tabPage';

const page = useTabPage();
const PAD = 'Acme USB Pad';
let browserPads: PadLike[] = [];
const poller = () => createPoller({ nativePadsListed: () => false, framePads: () => {} });
let frames = poller();

function padWith(pressed: number | null): PadLike {
  return {
    index: 0,
    id: PAD,
    mapping: '',
    connected: true,
    buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: i === pressed, value: i === pressed ? 1 : 0 })),
    axes: [0, 0, 0, 0],
  };
}
/** One raw press and release of the pad, through the controller input's own poller. */
function pressRaw(index: number) {
  act(() => {
    frames.frame([padWith(index)], performance.now());
    frames.frame([padWith(null)], performance.now());
  });
}

beforeEach(() => {
  frames = poller();
  browserPads = [padWith(null)];
  Object.defineProperty(navigator, 'getGamepads', { value: () => browserPads, configurable: true });
});
afterEach(() => {
  resetControllerStateForTests();
  Object.defineProperty(navigator, 'getGamepads', { value: undefined, configurable: true });
});

async function openWizard() {
  render(<SettingsPanel onClose={() => {}} initialTab="controllers" />);
  await tick(0);
  fireEvent.click(screen.getByRole('button', { name: /Calibrate \/ Configure Gamepad/ }));
  return screen.getByRole('dialog', { name: 'Configure & Calibrate Gamepad' });
}
const profiles = () => useSettingsStore.getState().customGamepadProfiles as Record<string, Record<string, string>>;
const lit = (scope: HTMLElement) => [...scope.querySelectorAll('.pad-part--lit')].map((el) => el.getAttribute('data-button'));

describe('the calibration wizard', () => {
  it.each([
    ['raw 7 on step 1', [7], { 7: 'south' }],
    ['raw 7 on steps 1 and 2: the later step wins', [7, 7], { 7: 'east' }],
    ['raw 7 then raw 3', [7, 3], { 7: 'south', 3: 'east' }],
  ])('%s', async (_, presses, profile) => {
    const wizard = await openWizard();
    expect((within(wizard).getByRole('combobox', { name: 'Target Controller:' }) as HTMLSelectElement).value).toBe(PAD);
    for (const [n, raw] of presses.entries()) {
      expect(wizard.textContent).toContain(`Step ${n + 1} of 16`);
      pressRaw(raw);
      expect(wizard.textContent).toContain(`Detected: Button ${raw} [${raw}]`);
      await tick(219);
      expect(wizard.textContent).toContain(`Step ${n + 1} of 16`);
      await tick(1);
      expect(wizard.textContent).toContain(`Step ${n + 2} of 16`);
    }
    fireEvent.click(within(wizard).getByRole('button', { name: 'Save & Apply' }));
    expect(profiles()).toEqual({ [PAD]: profile });
    expect(page.storage.stored.customGamepadProfiles).toEqual({ [PAD]: profile });
    expect(screen.queryByRole('dialog', { name: 'Configure & Calibrate Gamepad' })).toBeNull();
    expect(controllerCapture()).toBeNull();
  });

  it('hands the saved profile to the controller input and marks the pad "Custom Profile Active"', async () => {
    const wizard = await openWizard();
    expect(screen.queryByText('Custom Profile Active')).toBeNull();
    fireEvent.click(within(wizard).getByRole('button', { name: 'Skip' }));
    pressRaw(4);
    await tick(220);
    fireEvent.click(within(wizard).getByRole('button', { name: 'Save & Apply' }));
    expect(profiles()).toEqual({ [PAD]: { 4: 'east' } });
    expect(screen.getByText('Custom Profile Active')).toBeTruthy();
    const actions: string[] = [];
    const stop = onControllerButton((press) => actions.push(press.action));
    pressRaw(4);
    expect(actions).toEqual(['east']);
    stop();
  });

  it('lights the step being asked, skips, goes back, finishes, and resets the profile', async () => {
    page.storage.stored.customGamepadProfiles = { [PAD]: { 9: 'start' } };
    const wizard = await openWizard();
    expect(lit(wizard)).toEqual(['south']);
    expect(within(wizard).getByRole('button', { name: 'Previous' }).hasAttribute('disabled')).toBe(true);
    fireEvent.click(within(wizard).getByRole('button', { name: 'Skip' }));
    fireEvent.click(within(wizard).getByRole('button', { name: 'Skip' }));
    expect(wizard.textContent).toContain('Step 3 of 16');
    expect(lit(wizard)).toEqual(['west']);
    expect(within(wizard).getByRole('progressbar').getAttribute('aria-valuenow')).toBe('13');
    fireEvent.click(within(wizard).getByRole('button', { name: 'Previous' }));
    expect(wizard.textContent).toContain('Step 2 of 16');
    for (let i = 0; i < 15; i++) fireEvent.click(within(wizard).getByRole('button', { name: 'Skip' }));
    expect(wizard.textContent).toContain('All buttons mapped successfully!');
    expect(wizard.textContent).toContain(`Save profile to apply these hardware mappings to ${PAD}.`);
    expect(within(wizard).getByRole('progressbar').getAttribute('aria-valuenow')).toBe('100');
    expect(within(wizard).queryByRole('button', { name: 'Skip' })).toBeNull();
    expect(controllerCapture()).toBeNull();

    fireEvent.click(within(wizard).getByRole('button', { name: 'Reset Profile' }));
    expect(profiles()).toEqual({});
    expect(wizard.textContent).toContain('Step 1 of 16');
    expect(controllerCapture()).not.toBeNull();
    fireEvent.click(within(wizard).getByRole('button', { name: 'Save & Apply' }));
    expect(profiles()).toEqual({ [PAD]: {} });
  });

  it('keeps a stored profile it was not told to change, and aims at "Generic Gamepad" with no pad', async () => {
    browserPads = [];
    page.storage.stored.customGamepadProfiles = { 'Other Pad': { 1: 'east' } };
    const wizard = await openWizard();
    expect((within(wizard).getByRole('combobox', { name: 'Target Controller:' }) as HTMLSelectElement).value).toBe('Generic Gamepad');
    act(() => handleNativeButton({ action: 'button_12', button: 'BTN_12', pressed: true, gamepad_name: 'Generic Gamepad' }));
    expect(wizard.textContent).toContain('Detected: BTN_12 [button_12]');
    await tick(220);
    fireEvent.click(within(wizard).getByRole('button', { name: 'Save & Apply' }));
    expect(profiles()).toEqual({ 'Other Pad': { 1: 'east' }, 'Generic Gamepad': { button_12: 'south' } });
  });
});

describe('the live pad drawing', () => {
  const preview = () => document.querySelector('.controllers-pads .pad-preview') as HTMLElement;

  it('lights a pressed button until 300 ms after its last press, and moves the stick heads', async () => {
    render(<SettingsPanel onClose={() => {}} initialTab="controllers" />);
    await tick(0);
    handleNativeButton({ action: 'north', pressed: true, gamepad_name: 'Pad' });
    await tick(0);
    expect(lit(preview())).toEqual(['north']);
    await tick(200);
    handleNativeButton({ action: 'north', pressed: true, gamepad_name: 'Pad' });
    await tick(299);
    expect(lit(preview())).toEqual(['north']);
    await tick(1);
    expect(lit(preview())).toEqual([]);

    handleNativeStick({ x: 2, y: -0.5, gamepad_name: 'Pad' });
    await tick(0);
    const right = preview().querySelector('[data-stick="right"]')!;
    const [well, head] = [...right.querySelectorAll('circle')];
    expect(Number(head.getAttribute('cx')) - Number(well.getAttribute('cx'))).toBe(12);
    expect(Number(head.getAttribute('cy')) - Number(well.getAttribute('cy'))).toBe(-6);
    expect(right.getAttribute('data-active')).toBe('true');
    expect(preview().querySelector('[data-stick="left"]')!.getAttribute('data-active')).toBe('false');
  });

  it.each([
    ['auto', 'Wireless Controller (HID 054c:0ce6)', 'playstation'],
    ['auto', PAD, 'xbox'],
    ['playstation', PAD, 'playstation'],
    ['xbox', 'DualSense Wireless Controller', 'xbox'],
  ])('layout %s with "%s" draws the %s pad', async (layout, name, drawn) => {
    browserPads = [];
    page.storage.stored.controllerVisualizerLayout = layout;
    page.desktop.on('get_connected_gamepads', () => [{ id: 1, name, is_connected: true, uuid: '' }]);
    render(<SettingsPanel onClose={() => {}} initialTab="controllers" />);
    await tick(0);
    expect(preview().getAttribute('data-layout')).toBe(drawn);
    expect(preview().querySelector('[data-button="south"] text')!.textContent).toBe(drawn === 'xbox' ? 'A' : '✕');
  });

  it('switches the drawing with its pills and stores the choice', async () => {
    render(<SettingsPanel onClose={() => {}} initialTab="controllers" />);
    await tick(0);
    fireEvent.click(within(preview()).getByRole('button', { name: 'PlayStation' }));
    expect(preview().getAttribute('data-layout')).toBe('playstation');
    expect(page.storage.stored.controllerVisualizerLayout).toBe('playstation');
    expect(within(preview()).getByRole('button', { name: 'PlayStation' }).getAttribute('aria-pressed')).toBe('true');
  });
});

describe('the device card', () => {
  it('lists a pad seen by both the web view and the desktop once', async () => {
    browserPads = [{ ...padWith(null), id: 'Wireless Controller' }];
    page.desktop.on('get_connected_gamepads', () => [
      { id: 5, name: 'Wireless Controller (HID 054c:0ce6)', is_connected: true, uuid: '' },
      { id: 6, name: 'Pro Controller', is_connected: true, uuid: '' },
    ]);
    render(<SettingsPanel onClose={() => {}} initialTab="controllers" />);
    await tick(0);
    expect(screen.getByText('2 Controllers Connected')).toBeTruthy();
    expect(screen.getByText('Wireless Controller, Pro Controller')).toBeTruthy();
    expect(screen.getByText('Ready')).toBeTruthy();
  });
});
