// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  INITIAL_NAV_STATE,
  liveTvToggle,
  navigateView,
  needsNuvioSaveQuestion,
  openSettingsOn,
  panelToggle,
  searchIntoGuide,
  settingsButton,
  startupView,
  transparentGuideToggle,
  type NavSettings,
  type NavState,
} from './navigation';

const SETTINGS: NavSettings = {
  categoriesHidden: false,
  categoriesHiddenTransparent: true,
  categorySidebarAutohide: false,
  jellyfinEnabled: false,
};

const at = (fields: Partial<NavState>): NavState => ({ ...INITIAL_NAV_STATE, ...fields });
const pick = ({ activeView, categoriesOpen, guideTransparent }: NavState) => ({ activeView, categoriesOpen, guideTransparent });

describe('navigation rules', () => {
  it.each<[string, NavState, (s: NavState, c: NavSettings) => NavState, Partial<NavSettings>, ReturnType<typeof pick>]>([
    ['Live TV from none opens the guide with the strip', at({}), liveTvToggle, {}, { activeView: 'guide', categoriesOpen: true, guideTransparent: false }],
    ['Live TV with the strip hidden opens the guide without it', at({}), liveTvToggle, { categoriesHidden: true }, { activeView: 'guide', categoriesOpen: false, guideTransparent: false }],
    ['Live TV on an opaque guide returns to none', at({ activeView: 'guide', categoriesOpen: true }), liveTvToggle, {}, { activeView: 'none', categoriesOpen: false, guideTransparent: false }],
    ['Live TV on a transparent guide makes it opaque first', at({ activeView: 'guide', guideTransparent: true }), liveTvToggle, {}, { activeView: 'guide', categoriesOpen: true, guideTransparent: false }],
    ['Live TV from a panel opens the guide', at({ activeView: 'movies' }), liveTvToggle, {}, { activeView: 'guide', categoriesOpen: true, guideTransparent: false }],
    ['Live TV with auto-hide keeps the strip closed', at({}), liveTvToggle, { categorySidebarAutohide: true }, { activeView: 'guide', categoriesOpen: false, guideTransparent: false }],
    ['a panel button opens its panel and closes the strip', at({ activeView: 'guide', categoriesOpen: true }), (s, c) => panelToggle(s, 'dvr', c), {}, { activeView: 'dvr', categoriesOpen: false, guideTransparent: false }],
    ['the same panel button again returns to none', at({ activeView: 'dvr' }), (s, c) => panelToggle(s, 'dvr', c), {}, { activeView: 'none', categoriesOpen: false, guideTransparent: false }],
    ['one panel straight to another', at({ activeView: 'movies' }), (s, c) => panelToggle(s, 'series', c), {}, { activeView: 'series', categoriesOpen: false, guideTransparent: false }],
    ['Jellyfin is ignored while disabled', at({ activeView: 'guide', categoriesOpen: true }), (s, c) => panelToggle(s, 'jellyfin', c), {}, { activeView: 'guide', categoriesOpen: true, guideTransparent: false }],
    ['Jellyfin opens while enabled', at({}), (s, c) => panelToggle(s, 'jellyfin', c), { jellyfinEnabled: true }, { activeView: 'jellyfin', categoriesOpen: false, guideTransparent: false }],
    ['typing a search opens the guide with the strip', at({ activeView: 'movies' }), searchIntoGuide, {}, { activeView: 'guide', categoriesOpen: true, guideTransparent: false }],
    ['typing with auto-hide keeps the strip closed', at({}), searchIntoGuide, { categorySidebarAutohide: true }, { activeView: 'guide', categoriesOpen: false, guideTransparent: false }],
    ['the transparent-guide toggle from none', at({}), transparentGuideToggle, {}, { activeView: 'guide', categoriesOpen: false, guideTransparent: true }],
    ['the transparent-guide toggle on a transparent guide', at({ activeView: 'guide', guideTransparent: true, categoriesOpen: true }), transparentGuideToggle, {}, { activeView: 'none', categoriesOpen: false, guideTransparent: false }],
    ['start view "guide" with the strip hidden', at({}), (s, c) => startupView(s, 'guide', c), { categoriesHidden: true }, { activeView: 'guide', categoriesOpen: false, guideTransparent: false }],
    ['start view "sports"', at({}), (s, c) => startupView(s, 'sports', c), {}, { activeView: 'sports', categoriesOpen: false, guideTransparent: false }],
    ['start view "none" changes nothing', at({}), (s, c) => startupView(s, 'none', c), {}, { activeView: 'none', categoriesOpen: false, guideTransparent: false }],
    ['start view "jellyfin" while disabled is ignored', at({}), (s, c) => startupView(s, 'jellyfin', c), {}, { activeView: 'none', categoriesOpen: false, guideTransparent: false }],
  ])('%s', (_name, state, rule, overrides, expected) => {
    expect(pick(rule(state, { ...SETTINGS, ...overrides }))).toEqual(expected);
  });

  it('the settings button toggles the popup and always returns to the sources tab', () => {
    const opened = settingsButton(at({ settingsTab: 'nuvio', editSourceId: 's1', pendingSettingsSubTab: 'x' }));
    expect(opened).toMatchObject({ showSettingsPopup: true, settingsTab: 'sources', editSourceId: null, pendingSettingsSubTab: null });
    expect(settingsButton(opened).showSettingsPopup).toBe(false);
  });

  it('a settings request naming a source opens the sources editor on it; one without forgets an earlier source', () => {
    const onSource = openSettingsOn(at({ settingsTab: 'player' }), 'sources', undefined, 's7');
    expect(onSource).toMatchObject({ showSettingsPopup: true, settingsTab: 'sources', editSourceId: 's7' });
    expect(openSettingsOn(onSource, 'security').editSourceId).toBeNull();
  });
});

describe('navigate-view requests', () => {
  it.each<[string, NavState, string, Partial<NavState>, string?]>([
    ['"livetv" toggles like the button', at({}), 'livetv', { activeView: 'guide', categoriesOpen: true }],
    ['"guide" on the guide returns to none', at({ activeView: 'guide', categoriesOpen: true }), 'guide', { activeView: 'none', categoriesOpen: false }],
    ['"guide" elsewhere keeps the strip as it was', at({ activeView: 'dvr', categoriesOpen: false }), 'guide', { activeView: 'guide', categoriesOpen: false }],
    ['"movies" opens the panel', at({}), 'movies', { activeView: 'movies' }],
    ['"calendar" on the calendar returns to none', at({ activeView: 'calendar' }), 'calendar', { activeView: 'none' }],
    ['"jellyfin" while disabled changes nothing', at({ activeView: 'dvr' }), 'jellyfin', { activeView: 'dvr' }],
    ['a panel asked for from the settings closes them and shows, also when it is the view already', at({ activeView: 'movies', showSettingsPopup: true }), 'movies', { activeView: 'movies', showSettingsPopup: false }],
    ['"settings" toggles the popup and keeps its tab', at({ settingsTab: 'player' }), 'settings', { showSettingsPopup: true, settingsTab: 'player' }],
    ['"search" toggles the advanced search', at({}), 'search', { advancedSearchOpen: true }],
    ['"none" closes the panel, the strip and the popup', at({ activeView: 'guide', categoriesOpen: true, showSettingsPopup: true }), 'none', { activeView: 'none', categoriesOpen: false, showSettingsPopup: false }],
    ['another value becomes the view', at({}), 'multiview', { activeView: 'multiview' }],
    ['"back" closes the advanced search first', at({ advancedSearchOpen: true, showSettingsPopup: true, activeView: 'dvr' }), 'back', { advancedSearchOpen: false, showSettingsPopup: true, activeView: 'dvr' }],
    ['"back" then closes the settings popup', at({ showSettingsPopup: true, activeView: 'dvr' }), 'back', { showSettingsPopup: false, activeView: 'dvr' }],
    ['"back" leaves a panel for none', at({ activeView: 'sports' }), 'back', { activeView: 'none' }],
    ['"back" makes a transparent guide opaque', at({ activeView: 'guide', guideTransparent: true }), 'back', { activeView: 'guide', guideTransparent: false, categoriesOpen: true }],
    ['"back" leaves an opaque guide for none', at({ activeView: 'guide', categoriesOpen: true }), 'back', { activeView: 'none', categoriesOpen: false }],
    ['"back" on none does nothing', at({}), 'back', { activeView: 'none' }],
  ])('%s', (_name, state, view, expected) => {
    expect(navigateView(state, view, SETTINGS).state).toMatchObject(expected);
  });

  it('"back" closes the subtitle picker before the settings popup', () => {
    const outcome = navigateView(at({ showSettingsPopup: true }), 'back', SETTINGS, { subtitlePicker: true });
    expect(outcome.close).toBe('subtitlePicker');
    expect(outcome.state.showSettingsPopup).toBe(true);
  });
});

describe('unsaved Nuvio home layout', () => {
  it.each<[string, NavState, NavState, string, boolean, boolean]>([
    ['leaving the Nuvio settings page asks', at({ activeView: 'nuvio' }), at({ activeView: 'dvr' }), 'settings', true, true],
    ['leaving another Nuvio page does not ask', at({ activeView: 'nuvio' }), at({ activeView: 'dvr' }), 'home', true, false],
    ['nothing unsaved does not ask', at({ activeView: 'nuvio' }), at({ activeView: 'dvr' }), 'settings', false, false],
    ['closing the popup on its Nuvio tab asks', at({ showSettingsPopup: true, settingsTab: 'nuvio' }), at({ settingsTab: 'nuvio' }), 'home', true, true],
    ['closing the popup on another tab does not ask', at({ showSettingsPopup: true, settingsTab: 'player' }), at({}), 'home', true, false],
    ['staying in the view does not ask', at({ activeView: 'nuvio' }), at({ activeView: 'nuvio', categoriesOpen: true }), 'settings', true, false],
  ])('%s', (_name, from, to, nuvioView, unsaved, asks) => {
    expect(needsNuvioSaveQuestion(from, to, nuvioView, unsaved)).toBe(asks);
  });
});
