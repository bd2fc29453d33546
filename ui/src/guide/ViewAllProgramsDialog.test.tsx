import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { useTestDatabase } from '../data/testing/testDatabase';
import { ViewAllProgramsDialog } from './ViewAllProgramsDialog';

const h = useTestDatabase();
// The dialog groups programmes by day: the clock stands at midday, so that
// programmes hours before and after now fall on the same day whenever the
// tests run.
beforeEach(() => {
  const midday = new Date();
  midday.setHours(12, 0, 0, 0);
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(midday);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// jsdom lays nothing out: the dialog's scroller gets a height so the list renders rows.
const height = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientHeight');
const scrollTo = HTMLElement.prototype.scrollTo;
beforeAll(() => {
  HTMLElement.prototype.scrollTo = function () {} as typeof scrollTo;
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
    configurable: true,
    get(this: HTMLElement) {
      return this.classList.contains('all-programs-scroll') ? 800 : 0;
    },
  });
});
afterAll(() => {
  HTMLElement.prototype.scrollTo = scrollTo;
  if (height) Object.defineProperty(HTMLElement.prototype, 'clientHeight', height);
});

const MIN = 60_000;
const HOSTILE = '<img src=x onerror="window.hit=1">Late Show';

function seed() {
  const now = Date.now();
  const insert = h.t.connection.raw.prepare('INSERT INTO programs (id, stream_id, title, subtitle, description, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)');
  const at = (ms: number) => new Date(ms).toISOString();
  insert.run('past', 's1_1', 'Short Film', null, 'A quiet piece', at(now - 3 * 60 * MIN), at(now - 3 * 60 * MIN + 20_000), 's1');
  insert.run('now', 's1_1', 'Evening News', 'Headlines', 'From the newsroom', at(now - 10 * MIN), at(now + 20 * MIN), 's1');
  insert.run('next', 's1_1', HOSTILE, null, 'Guests from the Stadium', at(now + 20 * MIN), at(now + 80 * MIN), 's1');
  insert.run('other', 's1_2', 'Elsewhere', null, null, at(now), at(now + 60 * MIN), 's1');
}

const channel = { stream_id: 's1_1', source_id: 's1', name: 'One', tv_archive: 1 };

describe('ViewAllProgramsDialog', () => {
  it('lists the channel\'s programmes as text, with counts, the running one marked, and closes on Escape', async () => {
    seed();
    const onClose = vi.fn();
    const view = render(<ViewAllProgramsDialog open channel={channel} onClose={onClose} />);
    const dialog = await screen.findByRole('dialog', { name: 'One' });
    await within(dialog).findByText('Evening News');
    expect(dialog.textContent).toContain('3 programs');
    expect(within(dialog).getByRole('button', { name: /^All/ }).textContent).toContain('3');
    expect(dialog.querySelector('.all-programs-card.current')?.textContent).toContain('Running');
    expect(within(dialog).getByText(HOSTILE)).toBeTruthy();
    expect(view.container.ownerDocument.querySelector('img[src="x"]')).toBeNull();
    expect(within(dialog).queryByText('Elsewhere')).toBeNull();
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(onClose).toHaveBeenCalled();
  });

  it('finds a word only a description holds, and offers a way out when nothing matches', async () => {
    seed();
    render(<ViewAllProgramsDialog open channel={channel} onClose={() => {}} />);
    const dialog = await screen.findByRole('dialog');
    await within(dialog).findByText('Evening News');
    fireEvent.click(within(dialog).getByRole('button', { name: /^All/ }));
    const search = within(dialog).getByRole('searchbox');
    fireEvent.change(search, { target: { value: '  stadium ' } });
    await waitFor(() => expect(within(dialog).queryByText('Evening News')).toBeNull());
    expect(within(dialog).getByText(HOSTILE)).toBeTruthy();
    fireEvent.change(search, { target: { value: 'no such words' } });
    expect(await within(dialog).findByText('No matching programs found')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Clear search' }));
    expect(await within(dialog).findByText('Evening News')).toBeTruthy();
  });

  it('plays a past programme from the archive for at least a minute and closes; the running one is not clickable', async () => {
    seed();
    const onClose = vi.fn();
    const onCatchup = vi.fn();
    render(<ViewAllProgramsDialog open channel={channel} onClose={onClose} onCatchup={onCatchup} />);
    const dialog = await screen.findByRole('dialog');
    await within(dialog).findByText('Evening News');
    fireEvent.click(within(dialog).getByRole('button', { name: /^All/ }));
    const running = (await within(dialog).findByText('Evening News')).closest('.all-programs-card')!;
    fireEvent.click(running);
    expect(onCatchup).not.toHaveBeenCalled();
    const past = within(dialog).getByText('Short Film').closest('.all-programs-card')!;
    fireEvent.keyDown(past, { key: 'Enter' });
    expect(onCatchup).toHaveBeenCalledWith(channel, expect.objectContaining({ title: 'Short Film', durationMinutes: 1 }));
    expect(onClose).toHaveBeenCalled();
  });

  it('shows "No program information" for a channel without programmes, and nothing when closed', async () => {
    const view = render(<ViewAllProgramsDialog open={false} channel={channel} onClose={() => {}} />);
    expect(view.container.textContent).toBe('');
    view.rerender(<ViewAllProgramsDialog open channel={{ ...channel, stream_id: 'none' }} onClose={() => {}} />);
    expect(await screen.findByText('No program information')).toBeTruthy();
  });
});
