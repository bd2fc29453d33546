// The companion page's Live Guide tab: the category tree (its open sources and
// folders kept in the phone's storage), the channel cards of the chosen
// category or search, and the failover switches.
import { FAVORITES_ID, type CategoryRef, type CategoryTree, type GuideChannel } from '../protocol';
import type { PageContext } from './context';
import { debounce, el, imageOr, isObject, readStored, store, text, vibrate } from './dom';

export const TREE_STATE_KEY = 'phoneRemote_guideTreeState';
export const GUIDE_SEARCH_MS = 200;

const clock = (iso: string): string => {
  const time = new Date(iso);
  if (!iso || Number.isNaN(time.getTime())) return '';
  return `${String(time.getHours()).padStart(2, '0')}:${String(time.getMinutes()).padStart(2, '0')}`;
};

/** An answer for another category than the one shown, with no search active, is stale. */
export function isStaleGuide(answerCategory: unknown, current: string, search: string): boolean {
  return typeof answerCategory === 'string' && answerCategory !== '' && answerCategory !== current && search === '';
}

export function createGuideTab(ctx: PageContext) {
  let categoryId = FAVORITES_ID;
  let categoryName = '⭐ Favorites';
  let search = '';
  let tree: CategoryTree | null = null;
  let viewedId: string | null = null;
  let lastChannels: GuideChannel[] | null = null;
  const failover = { failoverAlwaysPlayPrimary: false, failoverKeepView: false };
  const saved = readStored(TREE_STATE_KEY);
  const ids = (value: unknown) => new Set(Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : []);
  const openSources = ids(isObject(saved) ? saved.sources : null);
  const openFolders = ids(isObject(saved) ? saved.folders : null);

  const sidebar = el('div', { className: 'guide-sidebar' }, [el('div', { className: 'muted', text: 'Loading categories...' })]);
  const title = el('span', { className: 'guide-title', text: categoryName });
  const pickMark = el('span', { className: 'pick-mark hidden' });
  const count = el('span', { className: 'guide-count' });
  const list = el('div', { className: 'guide-list' }, [el('div', { className: 'muted', text: 'Loading channels...' })]);
  const primary = el('input', { attrs: { type: 'checkbox' } });
  const keepView = el('input', { attrs: { type: 'checkbox' } });
  const failoverBar = el('div', { className: 'failover hidden' }, [
    el('label', {}, [primary, ' Always Play Primary']),
    el('label', {}, [keepView, ' Keep View on Selected Channel']),
  ]);
  primary.addEventListener('change', () => ctx.send({ action: 'setFailoverAlwaysPlayPrimary', enabled: primary.checked }));
  keepView.addEventListener('change', () => ctx.send({ action: 'setFailoverKeepView', enabled: keepView.checked }));

  const searchBox = el('input', { className: 'search-input', attrs: { type: 'search', placeholder: 'Search channels...', enterkeyhint: 'search' } });
  const clear = el('button', { className: 'clear hidden', text: '✕', attrs: { type: 'button', 'aria-label': 'Clear' } });
  const requestGuide = () => ctx.send({ action: 'getGuide', categoryId, search });
  const searching = debounce(GUIDE_SEARCH_MS, () => {
    list.replaceChildren(el('div', { className: 'muted', text: 'Searching...' }));
    requestGuide();
  });
  const searchChanged = () => {
    search = searchBox.value;
    clear.classList.toggle('hidden', search === '');
    searching.schedule();
  };
  searchBox.addEventListener('input', searchChanged);
  clear.addEventListener('click', () => {
    searchBox.value = '';
    searchChanged();
  });
  const categoriesButton = el('button', { className: 'btn small', text: 'Categories', attrs: { type: 'button' } });
  categoriesButton.addEventListener('click', () => sidebar.classList.toggle('collapsed'));

  const pane = el('section', { className: 'pane', attrs: { 'data-tab': 'guide' } }, [
    el('div', { className: 'guide-head' }, [categoriesButton, el('div', { className: 'search-wrap' }, [searchBox, clear])]),
    el('div', { className: 'guide-body' }, [
      sidebar,
      el('div', { className: 'guide-main' }, [el('div', { className: 'guide-line' }, [title, pickMark, count]), failoverBar, list]),
    ]),
  ]);

  const saveTree = () => store(TREE_STATE_KEY, { sources: [...openSources], folders: [...openFolders] });
  const badge = (n: number) => (n !== 0 ? el('span', { className: 'badge', text: String(n) }) : null);
  const select = (id: string, name: string) => {
    vibrate(15);
    categoryId = id;
    categoryName = name;
    title.textContent = name;
    count.textContent = '';
    list.replaceChildren(el('div', { className: 'muted', text: 'Loading channels...' }));
    renderTree();
    requestGuide();
  };
  const categoryRow = (category: CategoryRef, depth: number) =>
    el('button', { className: `tree-row depth-${depth}${category.id === categoryId ? ' active' : ''}`, attrs: { type: 'button' }, onClick: () => select(category.id, category.name) },
      [el('span', { className: 'tree-name', text: category.name }), badge(category.count)]);
  const toggleRow = (open: Set<string>, id: string, children: (string | Node | null)[], depth: number) =>
    el('button', {
      className: `tree-row depth-${depth}`, attrs: { type: 'button', 'aria-expanded': String(open.has(id)) },
      onClick: () => {
        if (open.has(id)) open.delete(id);
        else open.add(id);
        saveTree();
        renderTree();
      },
    }, [el('span', { className: `chevron${open.has(id) ? ' open' : ''}`, text: '▶' }), ...children]);

  function renderTree() {
    if (tree === null) return;
    const rows: Node[] = [];
    if (tree.virtuals.length > 0) {
      rows.push(el('div', { className: 'tree-head', text: 'Favorites & History' }));
      for (const v of tree.virtuals) {
        rows.push(el('button', { className: `tree-row${v.id === categoryId ? ' active' : ''}`, attrs: { type: 'button' }, onClick: () => select(v.id, `${v.icon} ${v.name}`) },
          [el('span', { text: `${v.icon} ` }), el('span', { className: 'tree-name', text: v.name })]));
      }
    }
    if (tree.custom_groups.length > 0) {
      rows.push(el('div', { className: 'tree-head', text: 'Custom Groups' }));
      for (const g of tree.custom_groups) {
        rows.push(el('button', { className: `tree-row${g.id === categoryId ? ' active' : ''}`, attrs: { type: 'button' }, onClick: () => select(g.id, g.name) },
          [el('span', { text: '📂 ' }), el('span', { className: 'tree-name', text: g.name })]));
      }
    }
    if (tree.source_groups.length > 0) {
      rows.push(el('div', { className: 'tree-head', text: 'Playlists & Sources' }));
      for (const source of tree.source_groups) {
        rows.push(toggleRow(openSources, source.source_id, [el('span', { className: 'tree-name', text: source.source_name }), badge(source.count)], 0));
        if (!openSources.has(source.source_id)) continue;
        for (const folder of source.folders) {
          rows.push(toggleRow(openFolders, folder.folder_id, [el('span', { className: 'tree-name', text: `📁 ${folder.name}` }), badge(folder.count)], 1));
          if (openFolders.has(folder.folder_id)) for (const category of folder.categories) rows.push(categoryRow(category, 2));
        }
        for (const category of source.categories) rows.push(categoryRow(category, 1));
      }
    }
    sidebar.replaceChildren(...rows);
  }

  function card(channel: GuideChannel): Node {
    const name = text(channel.name);
    const tile = () => el('div', { className: 'logo-tile', text: name ? name.slice(0, 2).toUpperCase() : 'CH' });
    const programme = channel.current_program;
    const times = programme ? [clock(programme.start), clock(programme.end)].filter(Boolean).join(' - ') : '';
    const timeLine = programme && (times || programme.time_remaining)
      ? [times, programme.time_remaining].filter(Boolean).join(' • ') : '';
    const node = el('button', {
      className: `channel-card${channel.stream_id === viewedId ? ' viewed' : ''}`,
      attrs: { type: 'button', 'data-stream-id': channel.stream_id },
      onClick: () => ctx.tapChannel(channel.stream_id, name, search === '' ? categoryId : undefined),
    }, [
      imageOr(text(channel.logo), 'logo', tile),
      el('div', { className: 'card-text' }, [
        el('div', { className: 'card-name', text: name }),
        el('div', { className: 'card-programme', text: text(programme?.title, 'Live Stream') }),
        programme && programme.progress_percent > 0
          ? el('div', { className: 'progress' }, [progressFill(programme.progress_percent)]) : null,
        timeLine ? el('div', { className: 'card-time', text: timeLine }) : null,
        channel.next_program ? el('div', { className: 'card-next', text: `Next: ${text(channel.next_program.title)}` }) : null,
      ]),
    ]);
    return node;
  }

  function renderChannels() {
    if (lastChannels === null) return;
    count.textContent = `${lastChannels.length} channels`;
    if (lastChannels.length === 0) list.replaceChildren(el('div', { className: 'muted', text: 'No channels found' }));
    else list.replaceChildren(...lastChannels.map(card));
  }

  return {
    pane,
    opened: requestGuide,
    setTree(value: unknown) {
      if (!isObject(value)) return;
      tree = {
        virtuals: Array.isArray(value.virtuals) ? value.virtuals : [],
        custom_groups: Array.isArray(value.custom_groups) ? value.custom_groups : [],
        source_groups: Array.isArray(value.source_groups) ? value.source_groups : [],
      };
      renderTree();
    },
    guideData(message: Record<string, unknown>) {
      if (isStaleGuide(message.categoryId, categoryId, search)) return;
      lastChannels = Array.isArray(message.channels) ? (message.channels as GuideChannel[]).filter(isObject) : [];
      renderChannels();
    },
    failover(message: Record<string, unknown>) {
      if (typeof message.failoverAlwaysPlayPrimary === 'boolean') failover.failoverAlwaysPlayPrimary = message.failoverAlwaysPlayPrimary;
      if (typeof message.failoverKeepView === 'boolean') failover.failoverKeepView = message.failoverKeepView;
      if (isObject(message.viewChannel) && typeof message.viewChannel.stream_id === 'string') viewedId = message.viewChannel.stream_id;
      failoverBar.classList.remove('hidden');
      primary.checked = failover.failoverAlwaysPlayPrimary;
      keepView.checked = failover.failoverKeepView;
      for (const node of list.querySelectorAll<HTMLElement>('.channel-card')) node.classList.toggle('viewed', node.dataset.streamId === viewedId);
    },
    picking(slot: number | null) {
      pickMark.classList.toggle('hidden', slot === null);
      pickMark.textContent = slot === null ? '' : ` → Slot ${slot}`;
    },
  };
}

function progressFill(percent: number): HTMLElement {
  const fill = el('div', { className: 'fill' });
  fill.style.width = `${Math.max(0, Math.min(100, Number(percent) || 0))}%`;
  return fill;
}
