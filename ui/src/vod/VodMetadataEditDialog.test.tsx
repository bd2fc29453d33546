// The title-correction dialog on the real schema, with a card of the same
// title beside it, and the fake metadata service on 127.0.0.1 answering the
// dialog's search.
import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startFakeMetadata, type FakeMetadata } from '../../e2e/fake_metadata.mjs';
import '../i18n/setup';
import { useTestDatabase } from '../data/testing/testDatabase';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { installLoopbackHttpPlugin } from '../sources/testing/loopbackHttpPlugin';
import { MediaCard } from './MediaCard';
import { useVodMetadataOverrideStore } from './metadataOverrides';
import { VodMetadataEditDialog } from './VodMetadataEditDialog';

configure({ asyncUtilTimeout: 5_000 });

const TOKEN = 'dialog-token';
const ROW = { stream_id: 's_7', source_id: 's', name: 'EN - Dune HD', year: '2021', stream_icon: 'http://127.0.0.1:9/provider.jpg', plot: 'Provider plot' };
const RESULT = { id: 438631, title: 'Dune', release_date: '2021-09-15', poster_path: '/dune.jpg', overview: 'Paul <b>Atreides</b> travels.' };

let service: FakeMetadata;
let plugin: ReturnType<typeof installLoopbackHttpPlugin>;
beforeAll(async () => {
  service = await startFakeMetadata({ token: TOKEN, searches: { 'movie:Dune': [RESULT] } });
});
afterAll(() => service?.stop());
beforeEach(() => {
  useVodMetadataOverrideStore.setState({ overrides: {}, hydrated: false });
  plugin = installLoopbackHttpPlugin();
  window.__SHELL_INTERNALS__!.metadata = { testEndpoints: { metadata: service.url, 'metadata-images': `${service.url}/img` } } as never;
});
afterEach(() => {
  cleanup();
  plugin.uninstall();
  useSettingsStore.setState({ tmdbApiKey: '' });
});

function Screen({ open, onClose }: { open: boolean; onClose(): void }) {
  return (
    <>
      <MediaCard item={ROW} type="movie" onClick={() => undefined} />
      <VodMetadataEditDialog isOpen={open} onClose={onClose} item={ROW} type="movie" />
    </>
  );
}

const dialog = () => screen.getByRole('dialog', { name: 'Edit Metadata' });
const input = (name: string) => within(dialog()).getByLabelText(name) as HTMLInputElement;
const card = () => document.querySelector('.media-card')!;

describe('correcting a title', () => {
  useTestDatabase();

  it('without a key: says where to turn search on, saves the typed title, keeps the provider poster and closes after the save', async () => {
    let closed = 0;
    render(<Screen open onClose={() => closed++} />);
    expect(within(dialog()).getByText(/Enable TMDB in Settings → Metadata/)).toBeTruthy();
    expect(input('Title').value).toBe('EN - Dune HD');
    expect(input('Year').value).toBe('2021');
    expect(input('Poster URL').value).toBe(ROW.stream_icon);
    expect(within(dialog()).queryByRole('button', { name: 'Reset to provider metadata' })).toBeNull();

    fireEvent.change(input('Title'), { target: { value: '  Dune: Part One ' } });
    fireEvent.change(input('TMDB ID'), { target: { value: '43a86-31' } });
    expect(input('TMDB ID').value).toBe('438631');
    await act(async () => fireEvent.click(within(dialog()).getByRole('button', { name: 'Save' })));
    expect(within(dialog()).getByRole('button', { name: '✓ Saved' })).toBeTruthy();
    await waitFor(() => expect(closed).toBe(1), { timeout: 2000 });

    const stored = useVodMetadataOverrideStore.getState().overrides['movie:s_7'];
    // What was left as the provider has it keeps following the provider.
    expect(stored).toMatchObject({ title: 'Dune: Part One', year: null, poster: null, plot: null, tmdb_id: 438631 });
    expect(card().getAttribute('title')).toBe('Dune: Part One');
    expect(card().querySelector('img')!.getAttribute('src')).toBe(ROW.stream_icon);
  });

  it('with a key: searches, takes a result with "Use this", saves it and resets to the provider', async () => {
    useSettingsStore.setState({ tmdbApiKey: TOKEN });
    const { rerender } = render(<Screen open onClose={() => undefined} />);
    const search = within(dialog()).getByRole('searchbox');
    fireEvent.change(search, { target: { value: 'Nothing Like It' } });
    fireEvent.keyDown(search, { key: 'Enter' });
    expect(await within(dialog()).findByText('No results found.')).toBeTruthy();

    fireEvent.change(search, { target: { value: 'Dune' } });
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Search' }));
    const results = await within(dialog()).findByRole('list', { name: 'Search results' });
    expect(results.querySelector('img')!.getAttribute('src')).toBe(`${service.url}/img/w92/dune.jpg`);
    fireEvent.click(within(results).getByRole('button', { name: 'Use this: Dune' }));
    expect(input('Title').value).toBe('Dune');
    expect(input('Poster URL').value).toBe(`${service.url}/img/original/dune.jpg`);
    expect((within(dialog()).getByLabelText('Plot') as HTMLTextAreaElement).value).toBe(RESULT.overview);
    expect(input('TMDB ID').value).toBe('438631');

    await act(async () => fireEvent.click(within(dialog()).getByRole('button', { name: 'Save' })));
    rerender(<Screen open={false} onClose={() => undefined} />);
    expect(card().getAttribute('title')).toBe('Dune');
    expect(card().querySelector('img')!.getAttribute('src')).toBe(`${service.url}/img/original/dune.jpg`);
    // The plot is text: its markup shows as written, never as elements.
    expect(useVodMetadataOverrideStore.getState().overrides['movie:s_7'].plot).toBe(RESULT.overview);

    rerender(<Screen open onClose={() => undefined} />);
    expect(input('Title').value).toBe('Dune');
    await act(async () => fireEvent.click(within(dialog()).getByRole('button', { name: 'Reset to provider metadata' })));
    rerender(<Screen open={false} onClose={() => undefined} />);
    expect(card().getAttribute('title')).toBe('EN - Dune HD');
    expect(card().querySelector('img')!.getAttribute('src')).toBe(ROW.stream_icon);
  });

  it('says so when the search fails', async () => {
    useSettingsStore.setState({ tmdbApiKey: 'not-the-token' });
    render(<Screen open onClose={() => undefined} />);
    fireEvent.change(within(dialog()).getByRole('searchbox'), { target: { value: 'Dune' } });
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Search' }));
    expect((await within(dialog()).findByRole('alert')).textContent).toBe('TMDB search failed. Check your API key and try again.');
  });
});
