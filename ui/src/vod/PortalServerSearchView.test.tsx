// The server search on the movies screen: its entry is offered only with
// the switch on and a portal to ask, a stored choice of it falls back when
// it is not, and the portal tabs mark a failed and an ignoring portal.
import { cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import '../i18n/setup';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { clearDbQueryCache } from '../data/useDbQuery';
import { useTestDatabase } from '../data/testing/testDatabase';
import type { PortalSearchResult } from '../sources';
import { ALL_PORTALS, usePortalSearchStore } from './portalSearchStore';
import { PortalServerSearchView } from './PortalServerSearchView';
import { useVodUI } from './uiSlice';
import { SERVER_SEARCH_ID } from './VodCategorySidebar';
import { VodPage } from './VodPage';

configure({ asyncUtilTimeout: 10_000 });
useTestDatabase();
const uiAtStart = useVodUI.getState();
const HOSTILE = '<img src=x onerror="window.hit=1">Matrix';

const portals = [
  { id: 'pa', name: 'Portal One', type: 'stalker', url: 'http://127.0.0.1:9/a/', mac: '00:1A:79:00:00:01', enabled: true },
  { id: 'pb', name: 'Portal Two', type: 'stalker', url: 'http://127.0.0.1:9/b/', mac: '00:1A:79:00:00:01', enabled: true },
  { id: 'pc', name: 'Portal Three', type: 'stalker', url: 'http://127.0.0.1:9/c/', mac: '00:1A:79:00:00:01', enabled: true },
];

function withSources(sources: unknown[]) {
  window.storage = { getSources: async () => ({ success: true, data: sources }) } as unknown as Window['storage'];
}

const result = (rows: Record<string, unknown>[], extra: Partial<PortalSearchResult> = {}): PortalSearchResult => ({
  rows,
  total: rows.length,
  shown: rows.length,
  nextPage: null,
  hasMore: false,
  unsupported: false,
  phrase: true,
  matchKind: 'verbatim',
  endpoint: 'vod.get_ordered_list',
  ...extra,
});

beforeEach(() => {
  clearDbQueryCache();
  useVodUI.setState(uiAtStart, true);
  usePortalSearchStore.getState().reset('movies');
  useSettingsStore.setState({ stalkerServerSearchEnabled: true });
});
afterEach(() => {
  cleanup();
  window.storage = undefined;
  useSettingsStore.setState({ stalkerServerSearchEnabled: false });
});

const firstEntry = (container: HTMLElement) => container.querySelector('.vod-sidebar-list > .vod-sidebar-entry')?.textContent;

describe('the server search entry', () => {
  it.each([
    ['the switch on and a portal', true, portals, true],
    ['the switch off', false, portals, false],
    ['no enabled portal', true, [{ ...portals[0], enabled: false }, { id: 'x', type: 'xtream', url: 'http://127.0.0.1:9/' }], false],
  ])('with %s it is offered: %s', async (_name, on, sources, offered) => {
    useSettingsStore.setState({ stalkerServerSearchEnabled: on });
    withSources(sources);
    useVodUI.getState().setMoviesSelectedCategory(SERVER_SEARCH_ID);
    const { container } = render(<VodPage type="movie" onPlay={() => {}} onClose={() => {}} />);
    if (offered) {
      await waitFor(() => expect(firstEntry(container)).toBe('Stalker Server Search'));
      expect(await screen.findByRole('heading', { name: 'Stalker Server Search' })).toBeTruthy();
    } else {
      // The stored choice falls back to the start of the page.
      await waitFor(() => expect(useVodUI.getState().moviesSelectedCategory).toBeNull());
      await waitFor(() => expect(container.querySelector('[data-vod-home="movie"]')).not.toBeNull());
      expect(firstEntry(container)).toBe('Home');
    }
  });
});

describe('the server search view', () => {
  it('tabs every portal: its count, "!" with the error for a failed one, "—" for one ignoring the query', async () => {
    withSources(portals);
    usePortalSearchStore.getState().patch('movies', {
      sourceId: ALL_PORTALS,
      query: 'matrix',
      sourceResults: {
        pa: result([{ stream_id: 'pa_1', source_id: 'pa', name: HOSTILE }, { stream_id: 'pa_2', source_id: 'pa', name: 'Matrix Two' }]),
        pb: result([], { error: 'The provider answered HTTP 500' }),
        pc: result([{ stream_id: 'pc_1', source_id: 'pc', name: 'Catalogue' }], { unsupported: true, total: 5000 }),
      },
      pagesLoaded: 4,
    });
    useVodUI.getState().setMoviesSelectedCategory(SERVER_SEARCH_ID);
    const { container } = render(<VodPage type="movie" onPlay={() => {}} onClose={() => {}} />);
    const tabs = await screen.findByRole('tablist', { name: 'Servers' });
    const named = within(tabs).getAllByRole('tab');
    expect(named.map((tab) => tab.textContent)).toEqual(['All 2', 'Portal One 2', 'Portal Two !', 'Portal Three —']);
    expect(named[2].getAttribute('title')).toBe('The provider answered HTTP 500');
    fireEvent.click(named[0]);
    await waitFor(() => expect(container.querySelectorAll('.media-card')).toHaveLength(2));
    // Portal titles are text, never markup.
    expect(container.querySelector('.portal-search img')).toBeNull();
    expect(screen.getByText(HOSTILE)).toBeTruthy();
    fireEvent.click(named[2]);
    expect(await screen.findByText('The provider answered HTTP 500')).toBeTruthy();
    fireEvent.click(named[3]);
    expect(await screen.findByText('This server does not support searching, so its whole catalogue was returned')).toBeTruthy();
  });

  it('says what to do when no portal can be asked', async () => {
    withSources([]);
    render(<PortalServerSearchView kind="movie" onOpenItem={() => {}} />);
    expect(await screen.findByText('No enabled Stalker source was found. Add one in Settings, or turn this off.')).toBeTruthy();
  });
});
