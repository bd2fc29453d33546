import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../i18n/setup';
import { useTestDatabase } from '../data/testing/testDatabase';
import { MatchedChannelsViewer } from './MatchedChannelsViewer';

const database = useTestDatabase(() => {
  const channel = database.t.connection.raw.prepare('INSERT INTO channels (stream_id, source_id, name) VALUES (?, ?, ?)');
  channel.run('s1_2', 's1', 'Zeta News');
  channel.run('s1_1', 's1', 'Alpha Sport');
  channel.run('s1_3', 's1', 'Not matched');
  database.t.connection.raw
    .prepare('INSERT INTO programs (id, stream_id, title, subtitle, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?, ?)')
    .run('p1', 's1_1', 'Cup final', 'Live', '2024-03-01T18:00:00.000Z', '2024-03-01T20:00:00.000Z', 's1');
});
afterEach(cleanup);
// The reads go through a real database; a loaded machine may take seconds.
const slow = { timeout: 10_000 };

describe('MatchedChannelsViewer', () => {
  it('lists the matched channels by name with their source, shows the first one’s programmes, and filters by search', async () => {
    render(
      <MatchedChannelsViewer
        link={{ id: 'l1', name: 'Link', lastSyncResult: { matchedStreamIds: ['s1_2', 's1_1'] } }}
        sources={[{ id: 's1', name: 'My playlist' }]}
        onClose={() => undefined}
      />,
    );
    expect(await screen.findByText('Cup final', {}, slow)).toBeTruthy();
    expect(screen.queryByRole('tablist')).toBeNull();
    // Each entry: the logo's stand-in (the name's initial), the name and the source.
    const names = () => screen.getAllByRole('button').map((b) => b.textContent).filter((text) => text?.includes('My playlist'));
    expect(names()).toEqual(['AAlpha SportMy playlist', 'ZZeta NewsMy playlist']);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'ZETA' } });
    expect(names()).toEqual(['ZZeta NewsMy playlist']);
    fireEvent.click(screen.getByRole('button', { name: /Zeta News/ }));
    await waitFor(() => expect(screen.getByText('No programs found in database for this channel.')).toBeTruthy(), slow);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'nothing like it' } });
    expect(screen.getByText('No matching channels found.')).toBeTruthy();
  }, 30_000);

  it('says so when the link matched nothing yet', async () => {
    render(<MatchedChannelsViewer link={{ id: 'l1', saveEntireEpg: false }} sources={[]} onClose={() => undefined} />);
    expect(await screen.findByText('No channels matched this EPG yet.', {}, slow)).toBeTruthy();
    expect(screen.getByText('Select a channel to see its programs.')).toBeTruthy();
  }, 30_000);
});
