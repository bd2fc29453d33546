// A widget row plays its channel from the library, on the real schema.
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { playWidgetChannel } from './playWidgetChannel';

const database = useTestDatabase(() => {
  database.t.connection.raw
    .prepare("INSERT INTO channels (stream_id, source_id, name, direct_url) VALUES ('s1_1', 's1', 'One', 'http://127.0.0.1:9/one')")
    .run();
});

function heard(): unknown[] {
  const details: unknown[] = [];
  window.addEventListener('zelmo:play-channel', (event) => details.push((event as CustomEvent).detail));
  return details;
}

describe('playing from a widget', () => {
  it('asks the player for a library channel with its address', async () => {
    const details = heard();
    expect(await playWidgetChannel('s1_1')).toBe(true);
    expect(details).toEqual([{ streamId: 's1_1', sourceId: 's1', url: 'http://127.0.0.1:9/one' }]);
  });

  it('plays nothing for a recent entry whose channel left the library', async () => {
    const details = heard();
    expect(await playWidgetChannel('gone')).toBe(false);
    expect(details).toEqual([]);
  });
});
