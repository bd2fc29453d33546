// Which rows of the category tree stay drawn at the top while it scrolls, and
// where: the header of the source or playlist being scrolled through, then
// its pinned categories, links and folders in the order they are passed, each
// below the ones before it, pushed up as the owner's span ends. Pure, on the
// rows' measured (else estimated) tops and heights.
import type { SidebarRow } from './sidebarRows';

export interface RowBox {
  top: number;
  height: number;
}

export interface PinnedPlacement {
  index: number;
  top: number;
  zIndex: number;
}

const isOwner = (row: SidebarRow) => row.kind === 'source' || row.kind === 'playlist';

export function pinnedPlacements(rows: readonly SidebarRow[], boxes: readonly RowBox[], offset: number): PinnedPlacement[] {
  const end = (i: number) => boxes[i].top + boxes[i].height;
  const listEnd = boxes.length === 0 ? 0 : end(boxes.length - 1);
  let owner = -1;
  let spanEnd = 0;
  for (let i = 0; i < rows.length; i++) {
    if (!isOwner(rows[i])) continue;
    let next = i + 1;
    while (next < rows.length && !isOwner(rows[next])) next++;
    const stop = next < rows.length ? boxes[next].top : listEnd;
    if (offset >= boxes[i].top && offset < stop) {
      owner = i;
      spanEnd = stop;
      break;
    }
  }
  const head = rows[owner];
  if (head === undefined || !('expanded' in head) || !head.expanded) return [];
  const placed: PinnedPlacement[] = [];
  const place = (index: number, slot: number, containerEnd: number, zIndex: number) =>
    placed.push({ index, top: Math.min(slot, containerEnd - offset - boxes[index].height), zIndex });
  place(owner, 0, spanEnd, 100);
  let slot = boxes[owner].height;
  for (let i = owner + 1; i < rows.length && !isOwner(rows[i]); i++) {
    const row = rows[i];
    if (boxes[i].top > offset + slot) break;
    if (row.kind === 'category' || row.kind === 'link') {
      if (!row.pinned) continue;
      place(i, slot, spanEnd, row.folderChild ? 90 : 99);
      slot += boxes[i].height;
    } else if (row.kind === 'folder' && row.pinned) {
      place(i, slot, spanEnd, 96);
      slot += boxes[i].height;
    } else if (row.kind === 'folder' && row.expanded) {
      let last = i;
      while (last + 1 < rows.length && (rows[last + 1] as { folderChild?: boolean }).folderChild === true) last++;
      // An open folder's header rides along only while its children scroll past, and reserves no slot.
      if (end(last) > offset + slot) place(i, slot, end(last), 95);
    }
  }
  return placed.filter((p) => p.top + boxes[p.index].height > 0);
}

export const SOURCE_ROW_PX = 40;
export const FOLDER_ROW_PX = 34;
export const ROW_PX = 38;

/** The estimated height of a row before it is measured. */
export function estimatedRowHeight(row: SidebarRow | undefined): number {
  if (row === undefined) return ROW_PX;
  if (row.kind === 'source' || row.kind === 'playlist' || (row.kind === 'special' && row.special === 'empty')) return SOURCE_ROW_PX;
  return row.kind === 'folder' ? FOLDER_ROW_PX : ROW_PX;
}

/** The plain tree's sticky tops: pinned items stack under the header; open unpinned folders stick without growing the stack. */
export function stickyTops(rows: readonly SidebarRow[]): Map<number, number> {
  const tops = new Map<number, number>();
  let running = SOURCE_ROW_PX;
  rows.forEach((row, index) => {
    if (isOwner(row)) {
      running = SOURCE_ROW_PX;
      tops.set(index, 0);
    } else if ((row.kind === 'category' || row.kind === 'link') && row.pinned) {
      tops.set(index, Math.max(SOURCE_ROW_PX, running));
      running += ROW_PX;
    } else if (row.kind === 'folder' && row.pinned) {
      tops.set(index, running);
      running += FOLDER_ROW_PX;
    } else if (row.kind === 'folder' && row.expanded) {
      tops.set(index, running);
    }
  });
  return tops;
}
