// The two managers in the page, on the real schema.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { useUIStore } from '../../common/uiStore';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { isCategorySortCustomized } from '../categorySortOverrides';
import { CategoryManager } from './CategoryManager';
import { ChannelManager } from './ChannelManager';

const h = useTestDatabase(() => {
  const raw = h.t.connection.raw;
  const channel = raw.prepare('INSERT INTO channels (stream_id, source_id, name, category_ids) VALUES (?, ?, ?, ?)');
  channel.run('s1_1', 's1', 'CNN HD', '["s1_news"]');
  channel.run('s1_2', 's1', 'BBC HD', '["s1_news"]');
  const category = raw.prepare('INSERT INTO categories (category_id, source_id, category_name, display_order, folder_id) VALUES (?, ?, ?, ?, ?)');
  category.run('s1_news', 's1', 'News', 0, 'f1');
  category.run('s1_kids', 's1', 'Kids', 1, null);
  raw.prepare("INSERT INTO category_folders (folder_id, playlist_id, name, display_order, created_at) VALUES ('f1', 's1', 'Mine', 0, 1)").run();
});
const rows = (sql: string) => h.t.connection.raw.prepare(sql).all();

beforeEach(() => {
  window.localStorage.clear();
  useUIStore.setState({ categorySortOrder: 'default' });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const manager = (props: Partial<Parameters<typeof CategoryManager>[0]> = {}) => {
  const onClose = vi.fn();
  render(<CategoryManager sourceId="s1" sourceName="Home" onClose={onClose} {...props} />);
  return onClose;
};

describe('CategoryManager', () => {
  it('in the alphabetical state sorts A-Z and with it lists the source as arranged by hand', async () => {
    useUIStore.setState({ categorySortOrder: 'alphabetical' });
    manager();
    await screen.findByText(/\(Alphabetical order\)/);
    expect(screen.queryByRole('button', { name: '↑↑ Kids' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Sort A-Z/ }));
    expect(isCategorySortCustomized('s1')).toBe(true);
    expect(screen.getByText(/\(Default order\)/)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Reset to Alphabetical' })).toBeTruthy();
  });

  it("shows the empty-folder hint once a folder's last category goes back to the root", async () => {
    manager();
    const folder = await screen.findByRole('region', { name: 'Mine' });
    expect(within(folder).getByText('(1 category)')).toBeTruthy();
    fireEvent.change(within(folder).getByRole('combobox', { name: 'Move to folder: News' }), { target: { value: '' } });
    expect(within(folder).getByText(/Folder is empty/)).toBeTruthy();
    expect(within(screen.getByRole('region', { name: 'Root Categories' })).getByText('News')).toBeTruthy();
  });

  it('keeps the dialog, its edits and the stored rows when the save fails, and names the error', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const onClose = manager();
    fireEvent.click(await screen.findByRole('checkbox', { name: 'Kids' }));
    const before = rows('SELECT * FROM categories ORDER BY category_id');
    h.t.connection.failWhen((sql) => sql.startsWith('UPDATE categories'), 'disk I/O error');
    fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));
    expect(await screen.findByText(/Failed to save changes. Please try again.\s+Error: disk I\/O error/)).toBeTruthy();
    expect(rows('SELECT * FROM categories ORDER BY category_id')).toEqual(before);
    expect(onClose).not.toHaveBeenCalled();
    expect((screen.getByRole('checkbox', { name: 'Kids', hidden: true }) as HTMLInputElement).checked).toBe(false);
  });

  it('closes when opened to create a folder and the name dialog is cancelled with nothing changed', async () => {
    const onClose = manager({ initialCreateFolder: true });
    const prompt = await screen.findByRole('alertdialog', { name: 'Create New Folder' });
    fireEvent.click(within(prompt).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
  });
});

describe('ChannelManager', () => {
  it('shows labels without the filter words, the provider name beside them, and saves the words with a new order', async () => {
    const onClose = vi.fn();
    const onChange = vi.fn();
    render(<ChannelManager categoryId="s1_news" categoryName="News" sourceId="s1" onClose={onClose} onChange={onChange} />);
    await screen.findByText('CNN HD');
    fireEvent.click(screen.getByRole('button', { name: /Filter Words/ }));
    fireEvent.change(screen.getByPlaceholderText('e.g. US |'), { target: { value: ' HD ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    expect(screen.getByText('CNN').textContent).toBe('CNN (CNN HD)');
    fireEvent.click(screen.getByRole('button', { name: '↑↑ CNN' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onChange).toHaveBeenCalled();
    expect(rows("SELECT filter_words FROM categories WHERE category_id = 's1_news'")).toEqual([{ filter_words: '["HD"]' }]);
    expect(rows("SELECT stream_id FROM playlist_individual_channels WHERE playlist_id = 's1' AND parent_category_id = 's1_news' ORDER BY display_order"))
      .toEqual([{ stream_id: 's1_1' }, { stream_id: 's1_2' }]);
  });
});
