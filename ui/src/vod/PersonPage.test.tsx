// A person page over the fake metadata service on 127.0.0.1: the service's
// texts are shown as text, a missing photo gives way to the name's colour,
// and a credit is handed on with its kind to be searched for.
import { cleanup, configure, fireEvent, render, screen, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { startFakeMetadata, type FakeMetadata } from '../../e2e/fake_metadata.mjs';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { installLoopbackHttpPlugin } from '../sources/testing/loopbackHttpPlugin';
import { PersonPage } from './PersonPage';

configure({ asyncUtilTimeout: 10_000 });
const TOKEN = 'person-token';
const ACTOR = {
  id: 5,
  name: '<i>Rae</i> Lane',
  known_for_department: 'Acting',
  profile_path: null,
  biography: 'Rae starred in <b>Tidewater</b> and Harbour Lights.',
  combined_credits: {
    cast: [
      { id: 1, media_type: 'movie', title: 'Harbour Lights', character: 'Keeper', popularity: 4, vote_count: 100, release_date: '2019-01-01' },
      { id: 2, media_type: 'tv', name: 'Tidewater', character: 'Cop', popularity: 3, vote_count: 80, first_air_date: '2015-01-01' },
    ],
    crew: [],
  },
};

describe('the person page', () => {
  let service: FakeMetadata;
  let plugin: ReturnType<typeof installLoopbackHttpPlugin>;
  beforeAll(async () => {
    service = await startFakeMetadata({ token: TOKEN, details: { '/person/5': ACTOR } });
  });
  afterAll(() => service?.stop());
  beforeEach(() => {
    plugin = installLoopbackHttpPlugin();
    window.__SHELL_INTERNALS__!.metadata = { testEndpoints: { metadata: service.url, 'metadata-images': `${service.url}/img` } } as never;
    useSettingsStore.setState({ tmdbApiKey: TOKEN });
  });
  afterEach(() => {
    cleanup();
    plugin.uninstall();
    useSettingsStore.setState({ tmdbApiKey: '' });
  });

  it('shows the service texts as text, marks credits in the biography, and hands a credit on with its kind', async () => {
    const onItemClick = vi.fn();
    const { container } = render(<PersonPage personId={5} onBack={() => {}} onItemClick={onItemClick} />);
    expect(await screen.findByRole('heading', { name: '<i>Rae</i> Lane' })).toBeTruthy();
    expect(container.querySelector('i, b')).toBeNull();
    expect(container.querySelector('.vod-person-initial')?.getAttribute('style')).toMatch(/linear-gradient/);
    const knownFor = screen.getByRole('region', { name: 'Known For' });
    expect([...knownFor.querySelectorAll('.vod-discovery-name')].map((n) => n.textContent)).toEqual(['Tidewater', 'Harbour Lights']);
    fireEvent.click(within(knownFor).getByText('Tidewater'));
    expect(onItemClick).toHaveBeenLastCalledWith({ title: 'Tidewater', type: 'series' });
    fireEvent.click(within(container.querySelector('.vod-person-biography') as HTMLElement).getByRole('button', { name: 'Harbour Lights' }));
    expect(onItemClick).toHaveBeenLastCalledWith({ title: 'Harbour Lights', type: 'movie' });
  });

  it('says when the person is not found', async () => {
    render(<PersonPage personId={404} onBack={() => {}} onItemClick={() => {}} />);
    expect(await screen.findByText('Profile not found.')).toBeTruthy();
  });
});
