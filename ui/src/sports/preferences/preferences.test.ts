import { beforeEach, describe, expect, it } from 'vitest';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { detectTeamLeague } from './leagueDetection';
import { FAVORITES_STORAGE_NAME, migrateFavorites, useSportsFavoritesStore } from './favoritesStore';
import { AUTOSWAP_KEY, DEFAULT_ENABLED_LEAGUES, ENABLED_LEAGUES_KEY, SHOW_WORLDCUP_KEY, useSportsPrefsStore } from './sportsPrefsStore';

const database = useTestDatabase(() => {
  useSportsPrefsStore.setState({ ...useSportsPrefsStore.getInitialState() });
});
const stored = async (key: string) => {
  const value = (await db.prefs.get(key))?.value;
  return value === undefined ? undefined : JSON.parse(String(value));
};
const store = (key: string, value: unknown) => db.prefs.put({ key, value: JSON.stringify(value) });

describe('league detection', () => {
  it.each([
    [null, null, 'unknown'],
    [{ leagueId: ' NBA ', name: 'Boston Celtics' }, 'nba', 'explicit'],
    [{ name: 'x', logo: 'https://a.espncdn.com/i/teamlogos/nfl/500/kc.png' }, 'nfl', 'logo'],
    [{ name: 'x', logo: 'https://a.espncdn.com/i/teamlogos/soccer/500/1.png' }, null, 'unknown'],
    [{ name: 'Los  Angeles Lakers ', logo: 'not a url' }, 'nba', 'exact-name'],
    // "rangers" is no NBA name; the first league holding the name wins.
    [{ name: 'New York Rangers' }, 'nhl', 'exact-name'],
    [{ name: 'Springfield Isotopes' }, null, 'unknown'],
  ])('%j is %s (%s)', (team, leagueId, confidence) => {
    expect(detectTeamLeague(team)).toEqual({ leagueId, confidence });
  });
});

describe('sports preferences', () => {
  it('folds the older per-section lists into one enabled list and stores it', async () => {
    await store('sports_live_leagues', ['nba']);
    await store('sports_news_leagues', ['nfl', 'nba']);
    await useSportsPrefsStore.getState().loadSettings();
    const state = useSportsPrefsStore.getState();
    expect(state.enabledLeagues).toEqual(['nba', 'nfl']);
    expect(state.newsLeagues).toEqual(['nba', 'nfl']);
    expect(state.loaded).toBe(true);
    expect(await stored(ENABLED_LEAGUES_KEY)).toEqual(['nba', 'nfl']);
  });

  it('starts from the default leagues on a fresh library, and a broken value keeps the defaults', async () => {
    await useSportsPrefsStore.getState().loadSettings();
    expect(await stored(ENABLED_LEAGUES_KEY)).toEqual(DEFAULT_ENABLED_LEAGUES);

    useSportsPrefsStore.setState({ ...useSportsPrefsStore.getInitialState() });
    await store(ENABLED_LEAGUES_KEY, ['nba']);
    await db.prefs.put({ key: AUTOSWAP_KEY, value: '{broken' });
    await useSportsPrefsStore.getState().loadSettings();
    const state = useSportsPrefsStore.getState();
    expect(state.loaded).toBe(true);
    expect(state.enabledLeagues).toEqual(DEFAULT_ENABLED_LEAGUES);
    expect(state.autoSwapDeadStreams).toBe(false);
  });

  it('toggles leagues and whole sports, and a reset keeps the auto-swap switch', async () => {
    await store(ENABLED_LEAGUES_KEY, ['nba']);
    await useSportsPrefsStore.getState().loadSettings();
    const prefs = () => useSportsPrefsStore.getState();
    await prefs().toggleLeague('live', 'nfl');
    await prefs().toggleLeagueAll('nba');
    expect(prefs().upcomingLeagues).toEqual(['nfl']);
    await prefs().setCategoryAll('hockey', true);
    expect(prefs().enabledLeagues).toContain('nhl');
    await prefs().setCategorySection('news', 'hockey', false);
    expect(await stored(ENABLED_LEAGUES_KEY)).toEqual(['nfl']);

    await prefs().setAutoSwapDeadStreams(true);
    await prefs().setShowWorldCupTab(true);
    await prefs().resetToDefaults();
    expect(prefs()).toMatchObject({ enabledLeagues: DEFAULT_ENABLED_LEAGUES, showWorldCupTab: false, autoSwapDeadStreams: true });
    expect([await stored(SHOW_WORLDCUP_KEY), await stored(AUTOSWAP_KEY)]).toEqual([false, true]);
  });

  it('shows a change before its write, and a failed write fails the action', async () => {
    database.t.connection.raw.exec('DROP TABLE prefs');
    const writing = useSportsPrefsStore.getState().setShowWorldCupTab(true);
    expect(useSportsPrefsStore.getState().showWorldCupTab).toBe(true);
    await expect(writing).rejects.toThrow();
  });
});

describe('favourite teams', () => {
  const favorites = () => useSportsFavoritesStore.getState();
  beforeEach(() => {
    window.localStorage.clear();
    useSportsFavoritesStore.setState({ favorites: [], repairPromptDismissed: true });
  });

  it('stores a team once per league, and one without a league for repair', () => {
    favorites().addFavorite({ id: '12', name: 'Chiefs', logo: 'https://a.espncdn.com/i/teamlogos/nfl/500/kc.png' });
    favorites().addFavorite({ id: '12', name: 'Chiefs', leagueId: 'NFL' });
    favorites().addFavorite({ id: '12', name: 'Other', leagueId: 'mlb' });
    expect(favorites().favorites.map((f) => [f.leagueId, f.needsLeagueResolution])).toEqual([['nfl', false], ['mlb', false]]);
    expect(favorites().repairPromptDismissed).toBe(true);

    favorites().addFavorite({ id: '12', name: 'Springfield Isotopes' });
    expect(favorites().favorites[2].needsLeagueResolution).toBe(true);
    expect(favorites().repairPromptDismissed).toBe(false);
    expect(JSON.parse(window.localStorage.getItem(FAVORITES_STORAGE_NAME) ?? '{}')).toMatchObject({ version: 2 });

    // Without a league only the favourite that cannot be placed goes.
    favorites().removeFavorite('12');
    expect(favorites().favorites.map((f) => f.leagueId)).toEqual(['nfl', 'mlb']);
    favorites().removeFavorite('12', ' MLB');
    expect(favorites().isFavorite('12', 'nfl')).toBe(true);
    expect(favorites().favorites).toHaveLength(1);
  });

  it('moves, pins and repairs favourites', () => {
    for (const [id, leagueId] of [['1', 'nba'], ['2', 'nba'], ['3', 'nhl']]) favorites().addFavorite({ id, name: id, leagueId });
    const order = () => favorites().favorites.map((f) => f.id);
    favorites().moveFavorite('1', 'up', 'nba');
    expect(order()).toEqual(['1', '2', '3']);
    favorites().moveFavorite('1', 'down', 'nba');
    favorites().moveFavorite('3', 'down', 'nhl');
    expect(order()).toEqual(['2', '1', '3']);
    favorites().togglePinFavorite('3', 'nhl');
    expect(favorites().favorites[2].isPinned).toBe(true);

    favorites().addFavorite({ id: '9', name: 'Nobody Knows' });
    const broken = favorites().favorites[3];
    favorites().resolveFavorite(broken.addedAt, { leagueId: 'WNBA' });
    expect(favorites().favorites[3]).toMatchObject({ leagueId: 'wnba', needsLeagueResolution: false });
  });

  it('brings version 1 favourites to version 2', async () => {
    const v1 = {
      favorites: [
        { id: '5', name: 'Boston Celtics', logo: '' },
        { id: '6', name: 'Unknown Team', addedAt: 77 },
        { id: '7', name: 'Team', leagueId: ' NHL ' },
      ],
      repairPromptDismissed: true,
    };
    expect(migrateFavorites(v1)).toEqual({
      favorites: [
        { id: '5', name: 'Boston Celtics', logo: '', leagueId: 'nba', needsLeagueResolution: false, addedAt: 1 },
        { id: '6', name: 'Unknown Team', needsLeagueResolution: true, addedAt: 77 },
        { id: '7', name: 'Team', leagueId: 'nhl', needsLeagueResolution: false, addedAt: 3 },
      ],
      repairPromptDismissed: false,
    });
    expect(migrateFavorites({ favorites: [], repairPromptDismissed: true }).repairPromptDismissed).toBe(true);

    window.localStorage.setItem(FAVORITES_STORAGE_NAME, JSON.stringify({ state: v1, version: 1 }));
    await useSportsFavoritesStore.persist.rehydrate();
    expect(favorites().favorites.map((f) => f.leagueId)).toEqual(['nba', undefined, 'nhl']);
    expect(JSON.parse(window.localStorage.getItem(FAVORITES_STORAGE_NAME) ?? '{}').version).toBe(2);
  });
});
