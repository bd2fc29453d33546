// The advanced search dialog over the real schema.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { AdvancedSearchModal, type AdvancedSearchConfig } from './AdvancedSearchModal';

const h = useTestDatabase(() => {
  const raw = h.t.connection.raw;
  const category = raw.prepare('INSERT INTO categories (category_id, source_id, category_name, folder_id) VALUES (?, ?, ?, ?)');
  category.run('s1_news', 's1', 'News', 'f1');
  category.run('s1_docs', 's1', 'Docs', 'f1');
  category.run('s1_sport', 's1', 'Sport', null);
  raw.prepare("INSERT INTO category_folders (folder_id, playlist_id, name, display_order, created_at) VALUES ('f1', 's1', 'Info', 0, 0)").run();
});
beforeEach(() => {
  window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1', name: 'Home', enabled: true }, { id: 's2', name: 'Off', enabled: false }] }) } as never;
});
afterEach(cleanup);

const config: AdvancedSearchConfig = { query: '', scope: 'both', sourceIds: [], categoryIds: ['s1_sport'], useForRegular: false };

describe('AdvancedSearchModal', () => {
  it('searches from two characters with the chosen scope, sources and categories', async () => {
    const onSearch = vi.fn();
    render(<AdvancedSearchModal isOpen initialConfig={config} onSearch={onSearch} onClose={() => undefined} />);
    // The source with a chosen category starts expanded; a disabled source is not offered.
    await screen.findByRole('checkbox', { name: 'Sport' });
    expect(screen.queryByText(/Off/)).toBeNull();
    const search = screen.getByRole('button', { name: 'Search' }) as HTMLButtonElement;
    const field = screen.getByPlaceholderText('Type at least 2 characters...');
    fireEvent.change(field, { target: { value: ' n ' } });
    expect(search.disabled).toBe(true);
    // A folder's box takes all its categories and their source.
    fireEvent.click(screen.getByRole('checkbox', { name: 'Info' }));
    fireEvent.click(screen.getByRole('radio', { name: 'EPG Only' }));
    fireEvent.change(field, { target: { value: ' news ' } });
    fireEvent.submit(field.closest('form')!);
    expect(onSearch).toHaveBeenCalledWith({
      query: 'news', scope: 'epg', sourceIds: ['s1'], categoryIds: ['s1_sport', 's1_docs', 's1_news'], useForRegular: false,
    });
  });

  it('shows a partial source while some of its categories are chosen, and unticking the source drops them', async () => {
    render(<AdvancedSearchModal isOpen initialConfig={{ ...config, sourceIds: ['s1'] }} onSearch={() => undefined} onClose={() => undefined} />);
    const source = (await screen.findByRole('checkbox', { name: 'Home' })) as HTMLInputElement;
    // The source's categories are read after the sources: its partial state follows them.
    await waitFor(() => expect(source.indeterminate).toBe(true));
    expect(screen.getByText('1/3')).toBeTruthy();
    fireEvent.click(source);
    expect((screen.getByRole('checkbox', { name: 'Sport' }) as HTMLInputElement).checked).toBe(false);
    expect(screen.getByText('3')).toBeTruthy();
  });

  it('says when no source is enabled', async () => {
    window.storage = { getSources: async () => ({ success: true, data: [] }) } as never;
    render(<AdvancedSearchModal isOpen initialConfig={config} onSearch={() => undefined} onClose={() => undefined} />);
    expect(await screen.findByText('No enabled sources found')).toBeTruthy();
  });
});
