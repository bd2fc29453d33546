// The "Sort & Channels" and "Search & Filters" pages of Settings > LiveTV:
// the stream probe's door, the default category, the orders of channels and
// categories, the drag key, and what channel search looks through.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { OverlayState } from '../../common/settings/settingsScreen';
import { useUIStore } from '../../common/uiStore';
import { addToast } from '../../common/toastStore';
import { EMPTY_SIDEBAR, loadSidebarData } from '../../live';
import { SettingSwitch } from '../security/SettingSwitch';
import { Card, ChoiceField, textOr } from './controls';
import { defaultCategoryLabel, type PickerGroup, type PickerSource } from './defaultCategory';
import { DefaultCategoryPicker } from './DefaultCategoryPicker';
import { changeLiveTv, settingValue } from './values';

export type ChannelsSectionMode = 'all' | 'sort-order' | 'search';

export const SEARCH_RESULT_LIMITS = [50, 100, 200, 500, 1000, 2000, 5000] as const;

interface ChannelsSettingsSectionProps {
  overlay: OverlayState;
  mode?: ChannelsSectionMode;
  /** Opens the stream probe; without it the page's own opener is used when one is installed. */
  onOpenProbe?: () => void;
}

type ProbeWindow = Window & { openChannelProbe?: () => void };

function probeOpener(given: (() => void) | undefined): (() => void) | undefined {
  if (given !== undefined) return given;
  const page = (window as ProbeWindow).openChannelProbe;
  return typeof page === 'function' ? () => page() : undefined;
}

function SortSection({ overlay, onOpenProbe }: Omit<ChannelsSettingsSectionProps, 'mode'>) {
  const { t } = useTranslation();
  const { values } = overlay;
  const read = (key: string) => settingValue(values, key);
  const dragHotkey = useUIStore((state) => state.sidebarDragHotkey);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [tree, setTree] = useState<{ sources: PickerSource[]; groups: PickerGroup[]; names: Record<string, string> }>({ sources: [], groups: [], names: {} });
  useEffect(() => {
    let gone = false;
    void loadSidebarData()
      .catch(() => EMPTY_SIDEBAR)
      .then((data) => {
        if (gone) return;
        const names = Object.fromEntries(overlay.sources.map((source) => [source.id, typeof source.name === 'string' && source.name !== '' ? source.name : source.id]));
        setTree({ sources: data.sources, groups: data.groups, names });
      });
    return () => {
      gone = true;
    };
  }, [overlay.sources]);

  // The channel order is written here: the guide's store first, so the open list reorders at once.
  const setChannelOrder = (value: string) => {
    overlay.change('channelSortOrder', value);
    useUIStore.getState().setChannelSortOrder(value);
    window.storage?.updateSettings({ channelSortOrder: value }).catch(() => addToast(overlay.notSavedText('channelSortOrder'), 'error'));
  };
  const open = probeOpener(onOpenProbe);
  const current = read('defaultCategory');
  const label = defaultCategoryLabel(current, tree.sources, tree.groups);
  const channelOrder = textOr(read('channelSortOrder'), 'provider');

  return (
    <>
      {open !== undefined && (
        <Card title={t('settings:livetv.channels.probeSection')} hint={t('settings:livetv.channels.probeSectionSub')}>
          <div className="playback-actions">
            <button type="button" className="playback-btn playback-btn--primary" onClick={open}>
              {t('settings:livetv.channels.launchProbe')}
            </button>
          </div>
        </Card>
      )}
      <Card title={t('settings:livetv.channels.defaultCategory')} hint={t('settings:livetv.channels.defaultCategorySub')}>
        <div className="playback-actions">
          <button type="button" className="playback-btn livetv-default-category" aria-haspopup="dialog" onClick={() => setPickerOpen(true)}>
            {'key' in label ? t(label.key) : label.text}
          </button>
        </div>
        <small className="playback-hint">{t('settings:livetv.channels.defaultCategoryHint')}</small>
        <DefaultCategoryPicker
          isOpen={pickerOpen}
          current={current}
          sources={tree.sources}
          groups={tree.groups}
          sourceNames={tree.names}
          choices={{
            showAllChannels: read('showAllChannels') !== false,
            showFavorites: read('showFavorites') !== false,
            showWatchlist: read('showWatchlist') !== false,
            showRecentlyViewed: read('showRecentlyViewed') !== false,
            favoritesMode: textOr(values.favoritesMode, 'global'),
          }}
          onClose={() => setPickerOpen(false)}
          onSelect={(id) => changeLiveTv(overlay, 'defaultCategory', id)}
        />
      </Card>
      <Card title={t('settings:livetv.channels.channelDisplay')} hint={t('settings:livetv.channels.channelDisplaySub')}>
        <ChoiceField
          label={t('settings:livetv.channels.sortOrder')}
          value={channelOrder}
          options={[
            { value: 'provider', label: t('settings:livetv.channels.providerOption') },
            { value: 'alphabetical', label: t('settings:livetv.channels.alphabeticalOption') },
            { value: 'number', label: t('settings:livetv.channels.channelNumberOption') },
          ]}
          onChange={setChannelOrder}
        />
        <small className="playback-hint">
          {channelOrder === 'alphabetical'
            ? t('settings:livetv.channels.alphabeticalHint')
            : channelOrder === 'number'
              ? `${t('settings:livetv.channels.channelNumberHint')}${t('settings:livetv.channels.noNumberHint')}`
              : t('settings:livetv.channels.providerHint')}
        </small>
      </Card>
      <Card title={t('settings:livetv.channels.categoryDisplay')} hint={t('settings:livetv.channels.categoryDisplaySub')}>
        <ChoiceField
          label={t('settings:livetv.channels.sortOrder')}
          hint={`${t('settings:livetv.channels.defaultHint')}${t('settings:livetv.channels.alphabeticalCategoryHint')}`}
          value={read('categorySortOrder') === 'alphabetical' ? 'alphabetical' : 'default'}
          options={[
            { value: 'default', label: t('settings:livetv.channels.defaultOption') },
            { value: 'alphabetical', label: t('settings:livetv.channels.alphabeticalOption') },
          ]}
          onChange={(value) => changeLiveTv(overlay, 'categorySortOrder', value)}
        />
        <ChoiceField
          label={t('settings:livetv.channels.sidebarDragHotkey')}
          hint={t('settings:livetv.channels.dragHint')}
          value={dragHotkey}
          options={[
            { value: 'Control', label: t('settings:livetv.channels.ctrlDefault') },
            { value: 'Alt', label: t('settings:livetv.channels.altOption') },
            { value: 'Shift', label: t('settings:livetv.channels.shiftOption') },
            { value: 'Meta', label: t('settings:livetv.channels.metaOption') },
            { value: 'None', label: t('settings:livetv.channels.noneOption') },
          ]}
          // Kept by this machine's page storage only: each installation has its own keyboard.
          onChange={(value) => useUIStore.getState().setSidebarDragHotkey(value)}
        />
        <SettingSwitch
          label={t('settings:livetv.channels.includeAllChannels')}
          hint={t('settings:livetv.channels.includeAllChannelsSub')}
          checked={read('includeAllChannelsToPlaylist') === true}
          onChange={(on) => changeLiveTv(overlay, 'includeAllChannelsToPlaylist', on)}
        />
      </Card>
    </>
  );
}

function SearchSection({ overlay }: { overlay: OverlayState }) {
  const { t } = useTranslation();
  const { values } = overlay;
  const read = (key: string) => settingValue(values, key);
  return (
    <Card title={t('settings:livetv.channels.searchTitle')} hint={t('settings:livetv.channels.searchSub')}>
      <SettingSwitch
        label={t('settings:livetv.channels.includeSourceName')}
        hint={t('settings:livetv.channels.includeSourceNameSub')}
        checked={read('includeSourceInSearch') === true}
        onChange={(on) => changeLiveTv(overlay, 'includeSourceInSearch', on)}
      />
      <SettingSwitch
        label={t('settings:livetv.channels.includeSourceVod')}
        hint={t('settings:livetv.channels.includeSourceVodSub')}
        checked={read('includeSourceInVodSearch') === true}
        onChange={(on) => changeLiveTv(overlay, 'includeSourceInVodSearch', on)}
      />
      <ChoiceField<number>
        label={t('settings:livetv.channels.maxSearchResults')}
        hint={t('settings:livetv.channels.maxSearchResultsSub')}
        value={typeof values.maxSearchResults === 'number' ? values.maxSearchResults : 1000}
        options={SEARCH_RESULT_LIMITS.map((limit) => ({ value: limit, label: limit === 1000 ? t('settings:livetv.channels.default1000') : String(limit) }))}
        onChange={(value) => changeLiveTv(overlay, 'maxSearchResults', Number.parseInt(String(value), 10))}
      />
      <ChoiceField
        label={t('settings:livetv.channels.searchResultsOrder')}
        hint={t('settings:livetv.channels.searchResultsOrderSub')}
        value={read('searchResultsOrder') === 'alphabetical' ? 'alphabetical' : 'default'}
        options={[
          { value: 'default', label: t('settings:livetv.channels.defaultOption') },
          { value: 'alphabetical', label: t('settings:livetv.channels.alphabetical') },
        ]}
        onChange={(value) => changeLiveTv(overlay, 'searchResultsOrder', value)}
      />
    </Card>
  );
}

export function ChannelsSettingsSection({ overlay, mode = 'all', onOpenProbe }: ChannelsSettingsSectionProps) {
  return (
    <div className="playback-section">
      {mode !== 'search' && <SortSection overlay={overlay} onOpenProbe={onOpenProbe} />}
      {mode !== 'sort-order' && <SearchSection overlay={overlay} />}
    </div>
  );
}
