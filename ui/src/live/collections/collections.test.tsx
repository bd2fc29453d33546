// The editors, the star, the create dialog and the sidebar menus in the page.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { Dialog } from '../../common/Dialog';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { CategoryContextMenu, FolderContextMenu, placeMenu, SourceContextMenu } from './ContextMenus';
import { CreateCustomOptionModal } from './CreateCustomOptionModal';
import { CustomGroupManager } from './CustomGroupManager';
import { createCustomGroup } from './customGroups';
import { FavoriteButton } from './FavoriteButton';
import { FavoriteManager } from './FavoriteManager';
import { isPinned, PINNED_FOLDERS_KEY, togglePin } from './pins';

const h = useTestDatabase(() => {
  const insert = h.t.connection.raw.prepare('INSERT INTO channels (stream_id, source_id, name, is_favorite, category_ids) VALUES (?, ?, ?, ?, ?)');
  insert.run('s1_1', 's1', '<b>Bold</b> News', 1, '["s1_a"]');
  insert.run('s1_2', 's1', 'Sport One', 0, '["s1_a"]');
  h.t.connection.raw.prepare("INSERT INTO categories (category_id, source_id, category_name) VALUES ('s1_a', 's1', 'General')").run();
});
afterEach(cleanup);

describe('placeMenu', () => {
  const view = { width: 1600, height: 1000 };
  const size = { width: 240, height: 300 };
  it.each([
    ['bottom-right corner', { x: 1599, y: 999 }, { x: 1350, y: 690 }],
    ['top-left corner', { x: 0, y: 0 }, { x: 10, y: 10 }],
    ['lower half opens upwards', { x: 400, y: 800 }, { x: 400, y: 500 }],
    ['upper half opens downwards', { x: 400, y: 200 }, { x: 400, y: 200 }],
    ['taller than the space above', { x: 400, y: 600 }, { x: 400, y: 300 }],
  ])('%s', (_, point, expected) => {
    expect(placeMenu(point, size, view)).toEqual(expected);
  });

  it('keeps a menu taller than the window 10 px from the top', () => {
    expect(placeMenu({ x: 5, y: 990 }, { width: 240, height: 2000 }, view)).toEqual({ x: 10, y: 10 });
  });
});

describe('context menus', () => {
  it('shows only the items whose actions are given and closes after one', () => {
    const onClose = vi.fn();
    const create = vi.fn();
    render(<SourceContextMenu position={{ x: 10, y: 10 }} sourceName="Home" onClose={onClose} onCreateFolder={create} />);
    expect(screen.getAllByRole('menuitem').map((b) => b.textContent)).toEqual(['Create category folder']);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Create category folder' }));
    expect(create).toHaveBeenCalled();
    return waitFor(() => expect(onClose).toHaveBeenCalled());
  });

  it('pins a folder and offers to unpin it the next time', async () => {
    const entry = 'pl1:f1';
    const open = () =>
      render(
        <FolderContextMenu position={{ x: 10, y: 10 }} folderName="Films" isPinned={isPinned(PINNED_FOLDERS_KEY, entry)}
          onClose={() => undefined} onTogglePin={() => togglePin(PINNED_FOLDERS_KEY, entry)} />,
      );
    const first = open();
    expect(screen.getByText('📁 Films')).toBeTruthy();
    fireEvent.click(screen.getByRole('menuitem', { name: /Pin folder to top/ }));
    await waitFor(() => expect(isPinned(PINNED_FOLDERS_KEY, entry)).toBe(true));
    first.unmount();
    open();
    fireEvent.click(screen.getByRole('menuitem', { name: /Unpin folder/ }));
    await waitFor(() => expect(isPinned(PINNED_FOLDERS_KEY, entry)).toBe(false));
  });

  it('closes on Escape and on a press outside', () => {
    const onClose = vi.fn();
    render(<SourceContextMenu position={{ x: 10, y: 10 }} sourceName="Home" onClose={onClose} onEditSource={() => undefined} />);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.mouseDown(document.body);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('inside a dialog, takes Escape for itself: the dialog stays open', () => {
    const closeMenu = vi.fn();
    const closeDialog = vi.fn();
    render(
      <Dialog title="All programmes" onClose={closeDialog}>
        <SourceContextMenu position={{ x: 10, y: 10 }} sourceName="Home" onClose={closeMenu} onEditSource={() => undefined} />
      </Dialog>,
    );
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });
    expect(closeMenu).toHaveBeenCalledTimes(1);
    expect(closeDialog).not.toHaveBeenCalled();
  });

  it('picks a playlist or source for a category, sources badged, and goes back', async () => {
    const add = vi.fn(async () => 1);
    const onClose = vi.fn();
    render(
      <CategoryContextMenu position={{ x: 10, y: 10 }} categoryName="News" onClose={onClose} onAddToPlaylist={add}
        loadTargets={async () => [{ id: 's1', name: 'Zeta source', isSource: true }, { id: 'p1', name: 'Alpha list', isSource: false }]} />,
    );
    expect((screen.getByRole('menuitem', { name: /Probe Category Streams/ }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('menuitem', { name: /Add to playlist/ }));
    await screen.findByText('Add category to playlist');
    const names = () => screen.getAllByRole('menuitem').map((b) => b.textContent);
    await waitFor(() => expect(names()).toEqual(['←Back', '📋Alpha list', '📡Zeta sourceSource']));
    fireEvent.click(screen.getByRole('menuitem', { name: /Zeta source/ }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(add).toHaveBeenCalledWith('s1');
  });

  it('says so when there is nothing to add a category to', async () => {
    render(<CategoryContextMenu position={{ x: 10, y: 10 }} categoryName="News" onClose={() => undefined} loadTargets={async () => []} />);
    fireEvent.click(screen.getByRole('menuitem', { name: /Add to playlist/ }));
    expect(await screen.findByText('No playlists yet')).toBeTruthy();
  });
});

describe('CreateCustomOptionModal', () => {
  it('creates a group or a playlist with the trimmed name, and starts on the group tab', () => {
    const group = vi.fn();
    const playlist = vi.fn();
    const { rerender } = render(<CreateCustomOptionModal isOpen onClose={() => undefined} onCreateGroup={group} onCreatePlaylist={playlist} />);
    const create = () => screen.getByRole('button', { name: 'Create' }) as HTMLButtonElement;
    expect(create().disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('Group name...'), { target: { value: '  Sports  ' } });
    fireEvent.submit(create().closest('form')!);
    expect(group).toHaveBeenCalledWith('Sports');
    fireEvent.click(screen.getByRole('tab', { name: 'Custom Playlist' }));
    fireEvent.change(screen.getByPlaceholderText('Playlist name...'), { target: { value: 'Mine' } });
    fireEvent.click(create());
    expect(playlist).toHaveBeenCalledWith('Mine');
    rerender(<CreateCustomOptionModal isOpen={false} onClose={() => undefined} onCreateGroup={group} onCreatePlaylist={playlist} />);
    rerender(<CreateCustomOptionModal isOpen onClose={() => undefined} onCreateGroup={group} onCreatePlaylist={playlist} />);
    expect(screen.getByRole('tab', { name: 'Custom Group' }).getAttribute('aria-selected')).toBe('true');
  });
});

describe('FavoriteButton', () => {
  it('keeps the click from the row beneath and shows the new state at once', async () => {
    const row = vi.fn();
    render(<div onClick={row}><FavoriteButton streamId="s1_2" isFavorite={false} /></div>);
    fireEvent.click(screen.getByRole('button', { name: 'Add to favorites' }));
    expect(row).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Remove from favorites' }).textContent).toBe('★');
    await waitFor(() => expect(h.t.connection.raw.prepare("SELECT is_favorite FROM channels WHERE stream_id = 's1_2'").get()).toEqual({ is_favorite: 1 }));
  });
});

describe('FavoriteManager', () => {
  it('shows the empty text with "Save Order" enabled after the last favourite is removed', async () => {
    render(<FavoriteManager onClose={() => undefined} />);
    const remove = await screen.findByRole('button', { name: /Remove from favorites: .*Bold/ });
    // A provider's markup in a name is shown as text.
    expect(screen.getByText('<b>Bold</b> News')).toBeTruthy();
    fireEvent.click(remove);
    expect(await screen.findByText('No favorites yet — star a channel in the EPG first.')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Save Order' }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('CustomGroupManager', () => {
  it('adds from the library tree and shows members as text', async () => {
    window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1', name: 'Home', enabled: true }] }) } as never;
    const group = await createCustomGroup('Sports');
    render(<CustomGroupManager groupId={group} groupName="Sports" onClose={() => undefined} />);
    expect(await screen.findByText('Click channels on the right to add them.')).toBeTruthy();
    fireEvent.click(await screen.findByRole('button', { name: /Home/ }));
    fireEvent.click(await screen.findByRole('button', { name: /General/ }));
    fireEvent.click(await screen.findByRole('button', { name: /Sport One/ }));
    await waitFor(() =>
      expect(h.t.connection.raw.prepare('SELECT stream_id FROM custom_group_channels').all()).toEqual([{ stream_id: 's1_2' }]));
    expect(screen.getByRole('button', { name: /✕ Sport One/ })).toBeTruthy();
  });
});
