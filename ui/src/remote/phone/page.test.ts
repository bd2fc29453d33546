// The companion page's own rules: its layout default and stored-layout merge,
// the stale guide answer, the volume limit, the live mark and the layout marks.
import { describe, expect, it } from 'vitest';
import { defaultPhoneRemoteConfig } from '../../common/settings/defaults';
import { isStaleGuide } from './guideTab';
import { mergeConfig, pageDefaultConfig } from './pageConfig';
import { volumeText } from './remoteTab';
import { isLive, phoneLayoutOf } from './sportsMultiview';

describe('the page’s layout', () => {
  it('defaults to the interface’s layout without its default tab', () => {
    const expected = defaultPhoneRemoteConfig();
    delete expected.layout.defaultTab;
    expect(pageDefaultConfig()).toEqual(expected);
  });

  it('lays a stored layout over the default group by group, and ignores what it cannot read', () => {
    const merged = mergeConfig({ skin: 'oled', cornerButtons: { topLeft: { enabled: false, action: 'none', customLabel: '' } }, layout: { showSearch: false } });
    expect(merged.skin).toBe('oled');
    expect(merged.cornerButtons.topLeft.enabled).toBe(false);
    expect(merged.cornerButtons.topRight.action).toBe('toggle_fullscreen');
    expect(merged.layout).toMatchObject({ showSearch: false, showVolumeRocker: true, buttonSize: 'normal' });
    expect(merged.centerButtons.size).toBe('normal');
    for (const unreadable of [null, 'x', [1]]) expect(mergeConfig(unreadable)).toEqual(pageDefaultConfig());
  });
});

describe('a guide answer', () => {
  it.each([
    ['123', '__favorites__', '', true],
    ['__favorites__', '__favorites__', '', false],
    ['123', '__favorites__', 'bbc', false],
    ['', '__favorites__', '', false],
    [undefined, '__favorites__', '', false],
  ])('for %j while %j with search %j is stale: %j', (answer, current, search, stale) => expect(isStaleGuide(answer, current, search)).toBe(stale));
});

describe('marks', () => {
  it.each([[250, '200%'], [-3, '0%'], [87.4, '87%']])('shows volume %j as %j', (volume, shown) => expect(volumeText(volume)).toBe(shown));

  it.each([
    ['live', '', true], ['scheduled', 'Half', true], ['scheduled', '2nd Qtr', true], ['scheduled', "67'", true], ['scheduled', '7:30 PM', false],
  ])('status %j with %j is live: %j', (status, status_text, live) => expect(isLive({ status, status_text })).toBe(live));

  it.each([['main', 'single'], ['sbs', 'split'], ['pip', 'split'], ['2x2', 'quad'], ['bigbottom', 'triple'], ['3x3', null]])(
    'layout %j marks %j', (layout, button) => expect(phoneLayoutOf(layout)).toBe(button));
});
