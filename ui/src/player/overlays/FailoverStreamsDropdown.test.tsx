// The failover streams dropdown on the real library schema: nothing for a
// group of one usable stream, the count and the list of a group of three, a
// keyboard reorder stored as priorities 0, 1, 2, and a failed write that puts
// the order on screen back.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { addFailoverMembers, createFailoverGroup } from '../../failover';
import { FailoverStreamsDropdown } from './FailoverStreamsDropdown';

const database = useTestDatabase(async () => {
  window.storage = {
    getSources: async () => ({ success: true, data: [{ id: 's1', name: 'Main' }, { id: 'off', enabled: false }] }),
  } as unknown as typeof window.storage;
  await db.channels.bulkAdd([
    ...['a', 'b', 'c'].map((id) => ({ stream_id: id, name: `Sport ${id.toUpperCase()}`, source_id: 's1' })),
    { stream_id: 'solo', name: 'Solo', source_id: 's1' },
    { stream_id: 'dark', name: 'Dark', source_id: 'off' },
  ]);
});

afterEach(cleanup);

const channel = (streamId: string) => ({ stream_id: streamId, name: streamId, source_id: 's1', direct_url: '' });
const stored = () =>
  database.t.connection.raw.prepare('SELECT stream_id, priority FROM failover_group_members WHERE stream_id IN (\'a\', \'b\', \'c\') ORDER BY priority').all();
const names = () => [...document.querySelectorAll('.fco-name')].map((n) => n.textContent);

describe('FailoverStreamsDropdown', () => {
  it('draws nothing for a group with one usable stream', async () => {
    await addFailoverMembers(await createFailoverGroup('Solo'), ['solo', 'dark']);
    const { container } = render(<FailoverStreamsDropdown currentChannel={channel('solo')} onChannelClick={() => undefined} />);
    await new Promise((r) => setTimeout(r, 50));
    expect(container.innerHTML).toBe('');
  });

  it('lists three streams, stores a keyboard reorder as 0, 1, 2 and plays a chosen one exactly', async () => {
    await addFailoverMembers(await createFailoverGroup('Sport'), ['a', 'b', 'c']);
    const onChannelClick = vi.fn();
    const onOpen = vi.fn();
    render(<FailoverStreamsDropdown currentChannel={channel('a')} onChannelClick={onChannelClick} onDropdownOpenChange={onOpen} />);
    const trigger = await screen.findByRole('button', { name: 'Failover Group: Sport (3 available)' });
    expect(trigger.textContent).toBe('3');
    fireEvent.click(trigger);
    expect(onOpen).toHaveBeenLastCalledWith(true);
    expect(screen.getByRole('dialog', { name: 'Sport' }).textContent).toContain('3 streams');
    expect(names()).toEqual(['Sport A', 'Sport B', 'Sport C']);
    fireEvent.keyDown(document.querySelector('[data-stream-id="c"]')!, { key: 'ArrowUp', altKey: true });
    fireEvent.keyDown(document.querySelector('[data-stream-id="c"]')!, { key: 'ArrowUp', altKey: true });
    await waitFor(() => expect(stored()).toEqual([{ stream_id: 'c', priority: 0 }, { stream_id: 'a', priority: 1 }, { stream_id: 'b', priority: 2 }]));
    expect(names()).toEqual(['Sport C', 'Sport A', 'Sport B']);
    fireEvent.click(screen.getByRole('button', { name: /Sport B/ }));
    await waitFor(() => expect(onChannelClick).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 'b', name: 'Sport B' }), false, undefined, true));
    expect(onOpen).toHaveBeenLastCalledWith(false);
  });

  it('puts the order back when the write fails', async () => {
    await addFailoverMembers(await createFailoverGroup('Sport'), ['a', 'b', 'c']);
    render(<FailoverStreamsDropdown currentChannel={channel('a')} onChannelClick={() => undefined} />);
    fireEvent.click(await screen.findByRole('button', { name: /Failover Group: Sport/ }));
    database.t.connection.raw.exec('DROP TABLE failover_group_members');
    fireEvent.keyDown(document.querySelector('[data-stream-id="b"]')!, { key: 'ArrowUp', altKey: true });
    expect(names()).toEqual(['Sport B', 'Sport A', 'Sport C']);
    await waitFor(() => expect(names()).toEqual(['Sport A', 'Sport B', 'Sport C']));
  });
});
