// @vitest-environment node
// What of a phone's layout patch the interface keeps.
import { describe, expect, it } from 'vitest';
import { defaultPhoneRemoteConfig } from '../common/settings/defaults';
import { checkPhoneRemoteConfigPatch, MAX_LABEL_LENGTH } from './remoteConfig';

const stored = defaultPhoneRemoteConfig();

describe('checkPhoneRemoteConfigPatch', () => {
  it('keeps the default record whole', () => {
    expect(checkPhoneRemoteConfigPatch(stored, stored)).toEqual(stored);
  });

  it.each([
    ['an unknown skin', { skin: 'glitter' }, null],
    ['tabs without the remote tab, with unknowns and repeats', { enabledTabs: ['guide', 'x', 'guide'] }, { enabledTabs: ['remote', 'guide'] }],
    ['a center size and a button size of no set', { centerButtons: { size: 'giant' }, layout: { buttonSize: 'expanded', showSearch: 1 } }, null],
    ['a label longer than a caption', { centerButtons: { top: { customLabel: 'x'.repeat(100) } } }, { centerButtons: { top: { ...stored.centerButtons.top, customLabel: 'x'.repeat(MAX_LABEL_LENGTH) } } }],
    ['a corner with the action "none"', { cornerButtons: { topRight: { enabled: false, action: 'none', customLabel: '' } } }, { cornerButtons: { topRight: { enabled: false, action: 'none', customLabel: '' } } }],
    ['a default tab of no set, and a list that is no list', { layout: { defaultTab: 'settings' }, quickActions: 'toggle_mute' }, null],
    ['a patch that is a list', [{ skin: 'oled' }], null],
  ])('%s', (_name, patch, expected) => {
    expect(checkPhoneRemoteConfigPatch(patch, stored)).toEqual(expected);
  });
});
