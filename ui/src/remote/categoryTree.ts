// The category tree a phone's guide shows: the desktop sidebar's sources,
// custom playlists, folders and categories, in the sidebar's order, with the
// two fixed entries and the custom groups.
import {
  compareSidebarCategories, compareSidebarFolders, compareSidebarLinks, getCustomizedCategorySortSources, loadSidebarData,
  orderSources, PINNED_CATEGORIES_KEY, PINNED_FOLDERS_KEY, PLAYLIST_LINK_PREFIX, readPins,
  type SidebarCategory, type SidebarFolder, type SidebarLink,
} from '../live';
import { type CategoryRef, type CategoryTree, type SourceGroup, VIRTUAL_CATEGORIES } from './protocol';

export const PLAYLIST_GROUP_PREFIX = 'playlist:';

export const EMPTY_TREE: CategoryTree = { virtuals: VIRTUAL_CATEGORIES, custom_groups: [], source_groups: [] };

interface Placed {
  ref: CategoryRef;
  folderId: string | null | undefined;
}

/** The owner's folders that hold entries (in their order), and the entries outside any known folder. */
function grouped(ownerId: string, entries: readonly Placed[], folders: readonly SidebarFolder[], pinnedFolders: ReadonlySet<string>) {
  const known = new Set(folders.map((f) => f.id));
  const out: SourceGroup['folders'] = [];
  for (const folder of [...folders].sort((a, b) => compareSidebarFolders(a, b, pinnedFolders, ownerId))) {
    const categories = entries.filter((e) => e.folderId === folder.id).map((e) => e.ref);
    if (categories.length === 0) continue;
    out.push({ folder_id: folder.id, name: folder.name, count: categories.reduce((n, c) => n + c.count, 0), categories });
  }
  const loose = entries.filter((e) => e.folderId === null || e.folderId === undefined || !known.has(e.folderId)).map((e) => e.ref);
  return { folders: out, categories: loose };
}

const linkEntry = (link: SidebarLink): Placed => ({
  ref: { id: `${PLAYLIST_LINK_PREFIX}${link.id}`, name: link.name, count: link.count },
  folderId: link.folderId,
});

export interface TreeOrder {
  categorySortOrder: string;
}

export async function buildCategoryTree(order: TreeOrder): Promise<CategoryTree> {
  try {
    const data = await loadSidebarData();
    const pinned = new Set(readPins(PINNED_CATEGORIES_KEY));
    const pinnedFolders = new Set(readPins(PINNED_FOLDERS_KEY));
    const customized = new Set(getCustomizedCategorySortSources());
    const context = (ownerId: string) => ({ sortOrder: order.categorySortOrder, pinnedKeys: pinned, customizedOwners: customized, ownerId });
    const groups: (SourceGroup & { id: string; name: string })[] = [];
    for (const source of data.sources) {
      // A linked category sorts and pins among the source's own ones.
      const linkAsCategory = (link: SidebarLink): SidebarCategory & { link: SidebarLink } => ({
        id: `link:${link.id}`, name: link.name, displayOrder: link.displayOrder, count: link.count, folderId: link.folderId, link,
      });
      const own: (SidebarCategory & { link?: SidebarLink })[] = [...source.categories, ...(source.links ?? []).map(linkAsCategory)];
      own.sort((a, b) => compareSidebarCategories(a, b, context(source.id)));
      const entries = own.map((c): Placed =>
        c.link !== undefined ? linkEntry(c.link) : { ref: { id: c.id, name: c.alias || c.name, count: c.count }, folderId: c.folderId });
      const { folders, categories } = grouped(source.id, entries, source.folders ?? [], pinnedFolders);
      const count = own.reduce((n, c) => n + c.count, 0);
      groups.push({ id: source.id, name: source.name, source_id: source.id, source_name: source.name, type: 'real', count, folders, categories });
    }
    for (const playlist of data.playlists) {
      const id = `${PLAYLIST_GROUP_PREFIX}${playlist.id}`;
      const links = [...playlist.links].sort((a, b) => compareSidebarLinks(a, b, context(playlist.id)));
      const { folders, categories } = grouped(playlist.id, links.map(linkEntry), playlist.folders ?? [], pinnedFolders);
      const count = links.reduce((n, l) => n + l.count, 0) + playlist.individualCount;
      groups.push({ id, name: playlist.name, source_id: id, source_name: `📋 ${playlist.name}`, type: 'playlist', count, folders, categories });
    }
    const kept = groups.filter((g) => g.count > 0 || g.categories.length > 0 || g.folders.length > 0);
    return {
      virtuals: VIRTUAL_CATEGORIES,
      custom_groups: data.groups.map((g) => ({ id: g.id, name: g.name })),
      source_groups: orderSources(kept, data.sourcesOrder).map(({ id: _id, name: _name, ...group }) => group),
    };
  } catch {
    return EMPTY_TREE;
  }
}
