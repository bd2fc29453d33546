// The category strip's tree: virtualised, with the rows pinned at the top
// drawn as an overlay while it scrolls. When the virtualised tree throws, the
// window remembers it (window-lifetime storage) and reloads once; that load
// shows the plain tree, whose pinned rows stick by themselves, and the next
// load tries the virtualised tree again.
import { Component, useMemo, useState, type ReactNode } from 'react';
import { VirtualList } from '../common/VirtualList';
import { estimatedRowHeight, pinnedPlacements, stickyTops, type SidebarRow } from '../live';

export const VIRTUALIZED_CRASHED_KEY = 'zelmo:virtualized-crashed';

/** What the strip does after a crash of the virtualised tree; a test replaces the reload. */
export const treeCrash = { reload: () => window.location.reload() };

// Read once per page load: the flag is removed as it is read.
let plainThisLoad: boolean | undefined;

function readCrashFlag(): boolean {
  if (plainThisLoad === undefined) {
    try {
      plainThisLoad = window.sessionStorage.getItem(VIRTUALIZED_CRASHED_KEY) === '1';
      window.sessionStorage.removeItem(VIRTUALIZED_CRASHED_KEY);
    } catch {
      plainThisLoad = false;
    }
  }
  return plainThisLoad;
}

/** Forgets this load's choice, as a new page load would. */
export function resetTreeChoiceForTests(): void {
  plainThisLoad = undefined;
}

class TreeBoundary extends Component<{ children: ReactNode; fallback: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch() {
    try {
      window.sessionStorage.setItem(VIRTUALIZED_CRASHED_KEY, '1');
    } catch {
      // Without the flag the reload tries the virtualised tree again.
    }
    treeCrash.reload();
  }

  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}

export interface SidebarTreeProps {
  rows: readonly SidebarRow[];
  /** Draws one row; `placeholder` asks for a blank spacer of its height (its copy is drawn pinned). */
  renderRow(row: SidebarRow, index: number, placeholder: boolean): ReactNode;
}

function PlainTree({ rows, renderRow }: SidebarTreeProps) {
  const tops = useMemo(() => stickyTops(rows), [rows]);
  return (
    <div className="sidebar-plain-tree">
      {rows.map((row, index) => {
        const top = tops.get(index);
        return (
          <div key={row.key} className={top === undefined ? undefined : 'sidebar-sticky'} style={top === undefined ? undefined : { top, zIndex: row.kind === 'folder' ? 95 : 99 }}>
            {renderRow(row, index, false)}
          </div>
        );
      })}
    </div>
  );
}

function VirtualTree({ rows, renderRow }: SidebarTreeProps) {
  const [offset, setOffset] = useState(0);
  const boxes = useMemo(() => {
    let top = 0;
    return rows.map((row) => {
      const box = { top, height: estimatedRowHeight(row) };
      top += box.height;
      return box;
    });
  }, [rows]);
  const pinned = useMemo(() => pinnedPlacements(rows, boxes, offset), [rows, boxes, offset]);
  const pinnedIndexes = useMemo(() => new Set(pinned.map((p) => p.index)), [pinned]);
  return (
    <div className="sidebar-tree" onScroll={(event) => setOffset(event.currentTarget.scrollTop)}>
      {pinned.length > 0 && (
        <div className="sidebar-pinned-overlay">
          {pinned.map((p) => (
            <div key={rows[p.index].key} className="sidebar-pinned-row" style={{ top: p.top, zIndex: p.zIndex }}>
              {renderRow(rows[p.index], p.index, false)}
            </div>
          ))}
        </div>
      )}
      <VirtualList
        items={rows}
        estimateItemHeight={(index) => estimatedRowHeight(rows[index])}
        overscan={8}
        getKey={(row) => row.key}
        renderItem={(row, index) => renderRow(row, index, pinnedIndexes.has(index))}
      />
    </div>
  );
}

export function SidebarTree(props: SidebarTreeProps) {
  const [plain] = useState(readCrashFlag);
  const plainTree = (
    <div className="sidebar-tree">
      <PlainTree {...props} />
    </div>
  );
  if (plain) return plainTree;
  return (
    <TreeBoundary fallback={plainTree}>
      <VirtualTree {...props} />
    </TreeBoundary>
  );
}
