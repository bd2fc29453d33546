import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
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
    expect(config().cornerButtons.topLeft).toEqual({ enabled: true, action: 'toggle_mute', customLabel: '' });
    await tick(0);
    expect(sentConfigs().at(-1).config.skin).toBe('cyberpunk');

    fireEvent.click(within(editor).getByRole('button', { name: 'Reset All Customizations' }));
    const ask = screen.getByText('Reset all phone remote customizations back to standard defaults?').closest('[role="dialog"], [role="alertdialog"]')!;
    fireEvent.click(within(ask as HTMLElement).getByRole('button', { name: 'Confirm' }));
    await tick(0);
    expect(config()).toEqual(defaultPhoneRemoteConfig());
    expect(sentConfigs().at(-1).config).toEqual(defaultPhoneRemoteConfig());
  });
});
