import { cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { dropIndex } from './categoryManager';
import { VodCategoryManager } from './VodCategoryManager';

configure({ asyncUtilTimeout: 10_000 });
const h = useTestDatabase();

beforeEach(() => {
  h.t.connection.raw.exec(`INSERT INTO vodCategories (category_id, source_id, name, type) VALUES
    ('c1', 's1', 'Action', 'movie'), ('c2', 's1', 'Drama', 'movie'), ('c3', 's1', 'Movies-Action Comedy', 'movie'),
    ('c4', 's1', 'Western', 'movie'), ('k1', 's1', 'Kids', 'series'), ('o1', 's2', 'Other', 'movie')`);
});
afterEach(cleanup);

const stored = () =>
  h.t.connection.raw
    .prepare("SELECT category_id, enabled, display_order FROM vodCategories WHERE source_id = 's1' ORDER BY category_id")
    .all() as { category_id: string; enabled: number; display_order: number | null }[];

async function openManager() {
  const onClose = vi.fn();
  const onChange = vi.fn();
  render(<VodCategoryManager sourceId="s1" sourceName="<b>Portal</b>" onClose={onClose} onChange={onChange} />);
  const dialog = await screen.findByRole('dialog', { name: 'Manage VOD Categories - <b>Portal</b>' });
  await within(dialog).findByText('Western');
  const names = () => within(dialog).getAllByRole('listitem').map((row) => row.textContent?.replace(/[⋮⤒↑↓]/g, '').trim());
  const close = () => fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
  return { dialog, onClose, onChange, names, close };
}

describe('VodCategoryManager', () => {
  it('"Select None" over a search switches off only the matching rows, and closing stores it', async () => {
    const m = await openManager();
    expect(within(m.dialog).getByText('4 of 4 movies categories enabled')).toBeTruthy();
    fireEvent.change(within(m.dialog).getByRole('searchbox'), { target: { value: 'act' } });
    expect(m.names()).toEqual(['Action', 'Action Comedy']);
    fireEvent.click(within(m.dialog).getByRole('button', { name: 'Select None' }));
    expect(within(m.dialog).getByText('2 of 4 movies categories enabled')).toBeTruthy();
    fireEvent.change(within(m.dialog).getByRole('searchbox'), { target: { value: '' } });
    fireEvent.click(within(m.dialog).getByRole('button', { name: 'Hide Unselected' }));
    expect(m.names()).toEqual(['Drama', 'Western']);
    m.close();
    await waitFor(() => expect(m.onClose).toHaveBeenCalled());
    expect(m.onChange).toHaveBeenCalled();
    expect(stored().map((r) => [r.category_id, r.enabled])).toEqual([
      ['c1', 0],
      ['c2', 1],
      ['c3', 0],
      ['c4', 1],
      ['k1', 1],
    ]);
  });

  it('"Move to top" then closing numbers the whole source in one transaction', async () => {
    const transaction = vi.spyOn(db, 'transaction');
    const m = await openManager();
    fireEvent.click(within(m.dialog).getByRole('button', { name: 'Move to top: Western' }));
    fireEvent.click(within(m.dialog).getByRole('button', { name: 'Move down: Action' }));
    expect(m.names()).toEqual(['Western', 'Drama', 'Action', 'Action Comedy']);
    m.close();
    await waitFor(() => expect(m.onClose).toHaveBeenCalled());
    expect(transaction).toHaveBeenCalledTimes(1);
    expect(stored().map((r) => [r.category_id, r.display_order])).toEqual([
      ['c1', 2],
      ['c2', 1],
      ['c3', 3],
      ['c4', 0],
      ['k1', 0],
    ]);
    transaction.mockRestore();
  });

  it('a failed write keeps the stored order and the dialog, and says so', async () => {
    h.t.connection.raw.exec(`CREATE TRIGGER refuse BEFORE UPDATE ON vodCategories WHEN NEW.category_id = 'c3'
      BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END`);
    const m = await openManager();
    fireEvent.click(within(m.dialog).getByRole('button', { name: 'Move to top: Western' }));
    m.close();
    expect((await within(m.dialog).findByRole('alert')).textContent).toBe('Failed to save changes.');
    expect(m.onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(stored().every((r) => r.display_order === null && r.enabled === 1)).toBe(true);
  });

  it('moves the rows chosen in selection mode to the top, in their order', async () => {
    const m = await openManager();
    const button = () => within(m.dialog).getByRole('button', { name: /Select to Move to Top|Done Selecting|Move Selected to Top/ });
    fireEvent.click(button());
    fireEvent.click(within(m.dialog).getByRole('checkbox', { name: 'Western' }));
    fireEvent.click(within(m.dialog).getByRole('checkbox', { name: 'Drama' }));
    expect(button().textContent).toBe('Done Selecting (2)');
    fireEvent.click(button());
    expect(button().textContent).toBe('Move Selected to Top');
    fireEvent.click(button());
    expect(m.names()).toEqual(['Drama', 'Western', 'Action', 'Action Comedy']);
    expect(button().textContent).toBe('Select to Move to Top');
    // Choosing rows switched none of them off.
    expect(within(m.dialog).getByText('4 of 4 movies categories enabled')).toBeTruthy();
    fireEvent.click(within(m.dialog).getByRole('tab', { name: 'Series' }));
    expect(m.names()).toEqual(['Kids']);
    expect(within(m.dialog).getByText('1 of 1 series categories enabled')).toBeTruthy();
  });

  it('closing without a change writes nothing', async () => {
    const transaction = vi.spyOn(db, 'transaction');
    const m = await openManager();
    m.close();
    await waitFor(() => expect(m.onClose).toHaveBeenCalled());
    expect(transaction).not.toHaveBeenCalled();
    expect(m.onChange).not.toHaveBeenCalled();
    transaction.mockRestore();
  });
});

describe('dropIndex', () => {
  // Rows whose middles lie at 10, 30 and 50 px.
  it.each([
    [0, 0],
    [15, 1],
    [30, 2],
    [49, 2],
    [80, 2],
  ])('a pointer released at %i px drops on row %i', (y, index) => {
    expect(dropIndex([10, 30, 50], y)).toBe(index);
  });
});
