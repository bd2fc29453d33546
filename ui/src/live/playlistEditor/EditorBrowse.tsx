// The editor's left panel: every enabled source and the other playlists to
// browse, or a search over the sources' channels. Categories go to the owner
// whole ("＋ Category") or merged into the target block ("＋ Combine");
// channels go into the target block one by one.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAnsweredQuery } from '../../data/useAnsweredQuery';
import { updateCategoryEnabled } from '../../data/operations';
import { displayName, isEnabled, type ChannelRow } from '../channelOrder';
import type { CustomPlaylist } from '../playlists';
import { ChannelLogo } from './ChannelLogo';
import {
  loadBrowseChannels, loadPlaylistCategories, loadSourceCategories, searchEditorChannels, setChannelEnabled, type BrowseCategory, type FoundChannel,
} from './editorData';

const SEARCH_DELAY_MS = 400;
const NONE: never[] = [];

export interface BrowseActions {
  hasTarget: boolean;
  addCategory(ownerKey: string, category: BrowseCategory): void;
  combine(ownerKey: string, category: BrowseCategory, channels: readonly ChannelRow[]): void;
  addChannel(channel: ChannelRow): void;
}

export interface EditorBrowseProps {
  sources: readonly { id: string; name: string }[];
  playlists: readonly CustomPlaylist[];
  showHidden: boolean;
  actions: BrowseActions;
}

function ChannelLine({ channel, actions }: { channel: ChannelRow; actions: BrowseActions }) {
  const { t } = useTranslation();
  const enabled = isEnabled(channel);
  return (
    <li className={`playlist-browse-channel${enabled ? '' : ' hidden-entry'}`}>
      <ChannelLogo channel={channel} />
      <span className="collections-name">{displayName(channel)}</span>
      <button type="button" className="collections-icon-button" title={enabled ? t('playlist:hideChannel') : t('playlist:showChannel')}
        onClick={() => void setChannelEnabled(channel.stream_id, !enabled)}>{enabled ? '👁' : '🚫'}</button>
      <button type="button" className="collections-icon-button" aria-disabled={!actions.hasTarget}
        title={actions.hasTarget ? t('playlist:addToTargetTooltip') : t('playlist:selectTargetTooltip')}
        aria-label={t('playlist:addChannelLabel', { name: displayName(channel) })}
        onClick={() => actions.addChannel(channel)}>＋</button>
    </li>
  );
}

function CategoryNode({ ownerKey, category, label, eye, showHidden, actions }: {
  ownerKey: string; category: BrowseCategory; label: string; eye: boolean; showHidden: boolean; actions: BrowseActions;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const { value: channels, answered } = useAnsweredQuery(
    () => (open ? loadBrowseChannels(ownerKey, category) : NONE), [open, ownerKey, category.key], NONE as ChannelRow[], 0,
    ['channels', 'playlist_individual_channels']);
  const shown = showHidden ? channels : channels.filter(isEnabled);
  return (
    <li className={`collections-tree-category${category.enabled ? '' : ' hidden-entry'}`} aria-label={label}>
      <div className="playlist-browse-row">
        <button type="button" className="collections-tree-toggle" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
          <span aria-hidden="true">{open ? '▾' : '▸'}</span> {label}
        </button>
        {eye && (
          <button type="button" className="collections-icon-button" title={category.enabled ? t('playlist:hideCategory') : t('playlist:showCategory')}
            onClick={() => void updateCategoryEnabled(category.categoryId, !category.enabled)}>{category.enabled ? '👁' : '🚫'}</button>
        )}
        <button type="button" className="collections-button playlist-small" title={t('playlist:addCategoryLinkTooltip')}
          onClick={() => actions.addCategory(ownerKey, category)}>{t('playlist:addCategoryButton')}</button>
        {actions.hasTarget && (
          <button type="button" className="collections-button playlist-small" title={t('playlist:combineToTargetTooltip')}
            onClick={() => void (open && answered ? Promise.resolve(channels) : loadBrowseChannels(ownerKey, category)).then((all) => actions.combine(ownerKey, category, all))}>
            {t('playlist:combineButton')}
          </button>
        )}
      </div>
      {open && (!answered ? <p className="collections-empty">{t('playlist:loading')}</p>
        : shown.length === 0 ? <p className="collections-empty">{t('playlist:noChannels')}</p>
          : <ul>{shown.map((c) => <ChannelLine key={c.stream_id} channel={c} actions={actions} />)}</ul>)}
    </li>
  );
}

function OwnerNode({ ownerKey, name, isPlaylist, showHidden, actions }: { ownerKey: string; name: string; isPlaylist: boolean; showHidden: boolean; actions: BrowseActions }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const id = isPlaylist ? ownerKey.slice('playlist:'.length) : ownerKey;
  const { value: categories, answered } = useAnsweredQuery(
    () => (!open ? NONE : isPlaylist ? loadPlaylistCategories(id) : loadSourceCategories(id)), [open, id, isPlaylist], NONE as BrowseCategory[], 0,
    ['categories', 'playlist_category_links']);
  const shown = showHidden ? categories : categories.filter((c) => c.enabled);
  const labelOf = (c: BrowseCategory & { label?: string | null }) =>
    c.label === 'individual' ? t('playlist:individualChannels') : c.label === 'category' ? t('playlist:categoryLabel', { id: c.categoryId }) : c.name;
  return (
    <li className="collections-tree-source">
      <button type="button" className="collections-tree-toggle" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
        <span aria-hidden="true">{open ? '▾' : '▸'} {isPlaylist ? '📋' : '📡'}</span> {name}
      </button>
      {open && (!answered ? <p className="collections-empty">{t('playlist:loading')}</p>
        : shown.length === 0 ? <p className="collections-empty">{t('playlist:noCategories')}</p>
          : <ul>{shown.map((c) => <CategoryNode key={c.key} ownerKey={ownerKey} category={c} label={labelOf(c)} eye={!isPlaylist} showHidden={showHidden} actions={actions} />)}</ul>)}
    </li>
  );
}

function SearchResults({ found, sources, actions }: { found: readonly FoundChannel[]; sources: EditorBrowseProps['sources']; actions: BrowseActions }) {
  const { t } = useTranslation();
  const tree = new Map<string, Map<string, { name: string; channels: ChannelRow[] }>>();
  for (const { channel, categories } of found) {
    const bySource = tree.get(String(channel.source_id)) ?? new Map<string, { name: string; channels: ChannelRow[] }>();
    tree.set(String(channel.source_id), bySource);
    for (const category of categories.length > 0 ? categories : [{ id: '', name: t('playlist:uncategorized') }]) {
      const entry = bySource.get(category.id) ?? { name: category.name, channels: [] };
      entry.channels.push(channel);
      bySource.set(category.id, entry);
    }
  }
  return (
    <ul>
      {[...tree].map(([sourceId, categories]) => (
        <li key={sourceId} className="collections-tree-source">
          <h4 className="playlist-section-title">
            {sources.find((s) => s.id === sourceId)?.name ?? sourceId} <span className="collections-count">{[...categories.values()].reduce((n, c) => n + c.channels.length, 0)}</span>
          </h4>
          <ul>
            {[...categories].map(([id, category]) => (
              <li key={id} className="collections-tree-category">
                <div className="playlist-browse-row">
                  <span className="playlist-browse-label">{category.name}</span> <span className="collections-count">{category.channels.length}</span>
                </div>
                <ul>{category.channels.map((c) => <ChannelLine key={c.stream_id} channel={c} actions={actions} />)}</ul>
              </li>
            ))}
          </ul>
        </li>
      ))}
    </ul>
  );
}

export function EditorBrowse({ sources, playlists, showHidden, actions }: EditorBrowseProps) {
  const { t } = useTranslation();
  const [query, setQuery] = useState('');
  const [found, setFound] = useState<FoundChannel[] | null>(null);
  const trimmed = query.trim();
  useEffect(() => {
    setFound(null);
    if (trimmed === '') return undefined;
    let live = true;
    const timer = window.setTimeout(() => {
      void searchEditorChannels(trimmed, sources.map((s) => s.id), showHidden)
        .then((rows) => live && setFound(rows))
        .catch(() => live && setFound([]));
    }, SEARCH_DELAY_MS);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
  }, [trimmed, showHidden, sources]);

  return (
    <section className="collections-pane playlist-browse" aria-label={t('playlist:searchBrowseSources')}>
      <div className="collections-pane-head"><h3>{t('playlist:searchBrowseSources')}</h3></div>
      <div className="playlist-search">
        <input className="collections-input collections-search" type="search" value={query} placeholder={t('playlist:searchPlaceholder')}
          aria-label={t('playlist:searchPlaceholder')} onChange={(event) => setQuery(event.target.value)} />
        {query !== '' && (
          <button type="button" className="collections-icon-button" aria-label={t('playlist:clearSearch')} onClick={() => setQuery('')}>✕</button>
        )}
      </div>
      <div className="collections-tree">
        {trimmed !== '' ? (
          found === null ? <p className="collections-empty">{t('playlist:searching')}</p>
            : found.length === 0 ? <p className="collections-empty">{t('playlist:noMatchingChannels')}</p>
              : <SearchResults found={found} sources={sources} actions={actions} />
        ) : (
          <ul>
            {sources.map((s) => <OwnerNode key={s.id} ownerKey={s.id} name={s.name} isPlaylist={false} showHidden={showHidden} actions={actions} />)}
            {playlists.map((p) => <OwnerNode key={p.id} ownerKey={`playlist:${p.id}`} name={p.name} isPlaylist showHidden={showHidden} actions={actions} />)}
          </ul>
        )}
      </div>
    </section>
  );
}
