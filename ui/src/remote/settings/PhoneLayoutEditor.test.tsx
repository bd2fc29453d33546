import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ACTIONS } from '../presets';
import { buttonLabel, withQuickAction } from './phoneLayout';
import '../../i18n/setup';
import { defaultPhoneRemoteConfig } from '../../common/settings/defaults';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { SettingsPanel } from '../../settings';
import { PhoneRemoteHost } from '../../shell/PhoneRemoteHost';
import { tick, useTabPage } from './__fixtures__/tabPage';

const page = useTabPage();
const config = () => useSettingsStore.getState().phoneRemoteConfig;
const sentConfigs = () =>
  page.desktop.calls
    .filter((call) => call.cmd === 'remote_ws_broadcast')
    .map((call) => JSON.parse(String(call.args.payload)))
    .filter((message) => message.type === 'remoteConfig');

async function openEditor() {
  render(
    <>
      <PhoneRemoteHost activeView="settings" searchQuery="" />
      <SettingsPanel onClose={() => {}} initialTab="controllers" />
    </>,
  );
  await tick(0);
  fireEvent.click(screen.getByRole('button', { name: 'Customize Phone Remote Layout & Skins' }));
  return screen.getByRole('dialog', { name: 'Phone Remote Customizer' });
}

describe('the phone remote layout editor', () => {
  it('sends phones back to the remote tab when their default tab is switched off', async () => {
    const editor = await openEditor();
    fireEvent.change(within(editor).getByRole('combobox', { name: 'Default Active Tab:' }), { target: { value: 'sports' } });
    expect(config().layout.defaultTab).toBe('sports');
    fireEvent.click(within(editor).getByRole('checkbox', { name: 'Live Guide' }));
    expect(config().layout.defaultTab).toBe('sports');
    fireEvent.click(within(editor).getByRole('checkbox', { name: 'Sports' }));
    expect(config().enabledTabs).toEqual(['remote', 'multiview']);
    expect(config().layout.defaultTab).toBe('remote');
    expect(within(editor).getByRole('checkbox', { name: 'Remote' }).hasAttribute('disabled')).toBe(true);
  });

  it('reset stores the defaults and sends them to the phones', async () => {
    const editor = await openEditor();
    fireEvent.click(within(editor).getByRole('radio', { name: 'Cyberpunk Neon' }));
    fireEvent.change(within(editor).getByRole('combobox', { name: 'Top-Left Corner' }), { target: { value: 'toggle_mute' } });
    expect(config().skin).toBe('cyberpunk');
    expect(config().cornerButtons.topLeft).toEqual({ enabled: true, action: 'toggle_mute', customLabel: 'Mute' });
    await tick(0);
    expect(sentConfigs().at(-1).config.skin).toBe('cyberpunk');

    fireEvent.click(within(editor).getByRole('button', { name: 'Reset All Customizations' }));
    const ask = screen.getByText('Reset all phone remote customizations back to standard defaults?').closest('[role="dialog"], [role="alertdialog"]')!;
    fireEvent.click(within(ask as HTMLElement).getByRole('button', { name: 'Reset to Defaults' }));
    await tick(0);
    expect(config()).toEqual(defaultPhoneRemoteConfig());
    expect(sentConfigs().at(-1).config).toEqual(defaultPhoneRemoteConfig());
  });

  it('captions a corner with its action, keeps it through a switch-off, and shows it on the phone mock-up', async () => {
    const editor = await openEditor();
    const mock = (corner: string) => editor.querySelector(`[data-corner="${corner}"]`)!.textContent;
    expect(mock('bottomLeft')).toBe('10s');
    fireEvent.change(within(editor).getByRole('combobox', { name: 'Bottom-Left Corner' }), { target: { value: 'search' } });
    expect(config().cornerButtons.bottomLeft).toEqual({ enabled: true, action: 'search', customLabel: 'Search' });
    expect(mock('bottomLeft')).toBe('Search');
    await tick(0);
    expect(sentConfigs().at(-1).config.cornerButtons.bottomLeft.customLabel).toBe('Search');

    fireEvent.click(within(editor).getByRole('switch', { name: 'Bottom-Left Corner' }));
    expect(config().cornerButtons.bottomLeft).toEqual({ enabled: false, action: 'search', customLabel: 'Search' });
    expect(within(editor).getByRole('combobox', { name: 'Bottom-Left Corner' }).hasAttribute('disabled')).toBe(true);
    expect(mock('bottomLeft')).toBe('—');

    fireEvent.change(within(editor).getByRole('combobox', { name: 'Middle Buttons Sizing / Height' }), { target: { value: 'expanded' } });
    fireEvent.change(within(editor).getByRole('combobox', { name: 'Top Action Button (Default: Back)' }), { target: { value: 'toggle_overlay' } });
    expect(config().centerButtons).toMatchObject({ size: 'expanded', top: { enabled: true, action: 'toggle_overlay', customLabel: 'Info' } });
    fireEvent.change(within(editor).getByRole('combobox', { name: 'Button Sizing' }), { target: { value: 'large' } });
    expect(config().layout.buttonSize).toBe('large');
  });

  it('adds quick actions once each and removes them', async () => {
    const editor = await openEditor();
    const add = () => fireEvent.click(within(editor).getByRole('button', { name: '+ Add Button' }));
    const picker = () => within(editor).getByRole('combobox', { name: 'Quick Action Buttons' }) as HTMLSelectElement;
    fireEvent.change(picker(), { target: { value: 'toggle_mute' } });
    add();
    expect(config().quickActions).toEqual(['toggle_mute']);
    expect([...picker().options].map((option) => option.value)).not.toContain('toggle_mute');
    fireEvent.change(picker(), { target: { value: 'volume_up' } });
    add();
    expect(config().quickActions).toEqual(['toggle_mute', 'volume_up']);
    expect(editor.querySelector('.phone-mockup-quick')!.textContent).toBe('MuteVol +');
    fireEvent.click(within(editor).getByRole('button', { name: 'Remove: Toggle Mute' }));
    expect(config().quickActions).toEqual(['volume_up']);
  });

  it('keeps to its rules for captions and quick actions', () => {
    const base = { ...defaultPhoneRemoteConfig(), quickActions: ['search'] };
    expect(withQuickAction(base, 'search')).toBe(base);
    expect(withQuickAction(base, 'format_disk')).toBe(base);
    expect(withQuickAction(base, 'toggle_mute').quickActions).toEqual(['search', 'toggle_mute']);
    expect(ACTIONS.every((action) => buttonLabel('cornerButtons', 'topLeft', action.id) === action.short)).toBe(true);
    expect([
      buttonLabel('cornerButtons', 'topLeft', 'unknown'),
      buttonLabel('centerButtons', 'top', 'unknown'),
      buttonLabel('centerButtons', 'bottom', 'unknown'),
    ]).toEqual(['Btn', 'Back', 'Play']);
  });

  it('opens a stored partial record over the defaults and closes with "Done"', async () => {
    page.storage.stored.phoneRemoteConfig = { skin: 'oled', layout: { showNowPlaying: false } };
    const editor = await openEditor();
    expect((within(editor).getByRole('radio', { name: 'OLED Pure Black' }) as HTMLInputElement).checked).toBe(true);
    expect((within(editor).getByRole('checkbox', { name: 'Show Now Playing Banner' }) as HTMLInputElement).checked).toBe(false);
    expect((within(editor).getByRole('checkbox', { name: 'Show Remote Search Bar' }) as HTMLInputElement).checked).toBe(true);
    expect(editor.querySelector('.phone-mockup')!.getAttribute('data-skin')).toBe('oled');
    expect(editor.querySelector('.phone-mockup-playing')).toBeNull();
    fireEvent.click(within(editor).getByRole('button', { name: 'Done' }));
    expect(screen.queryByRole('dialog', { name: 'Phone Remote Customizer' })).toBeNull();
  });
});
