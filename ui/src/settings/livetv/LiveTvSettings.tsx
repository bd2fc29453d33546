// Settings > LiveTV: every setting of the guide, the channel lists, the
// logos, the search, the overlays and the favourites, in eight sub-tabs. The
// overlay holds and stores the values; these pages draw the controls.
import { useId, type ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import type { SettingsScreenProps, OverlayState } from '../../common/settings/settingsScreen';
import { ChannelInfoOverlaySettings } from '../overlay/ChannelInfoOverlaySettings';
import { SettingsSubTabs, subTabId, usePendingSubTab } from '../panel/SettingsSubTabs';
import { SettingSwitch } from '../security/SettingSwitch';
import { ChannelsSettingsSection } from './ChannelsSettingsSection';
import { Card, ChoiceField, numberOr, RangeField, textOr } from './controls';
import { EpgGridSettings } from './EpgGridSettings';
import { LogoSettingsTab } from './LogoSettingsTab';
import { changeLiveTv, isModernDesign, settingValue } from './values';
import { WidgetSettingsTab } from './WidgetSettingsTab';
import '../playback/playbackSettings.css';
import './livetv.css';

export const LIVETV_SUB_TABS = ['epg', 'logos', 'font-size', 'sort-order', 'search', 'live-view', 'widgets', 'favorites'] as const;
type SubTab = (typeof LIVETV_SUB_TABS)[number];

/** What "Reset to Default" writes for the list fonts: the current design shows source names too. */
export function fontReset(modern: boolean): [string, number][] {
  return modern
    ? [['channelFontSize', 12], ['categoryFontSize', 13], ['sourceFontSize', 12], ['epgProgramFontSize', 14]]
    : [['channelFontSize', 14], ['categoryFontSize', 14], ['epgProgramFontSize', 14]];
}

function FontSizeSettings({ overlay }: { overlay: OverlayState }) {
  const { t } = useTranslation();
  const modern = isModernDesign(overlay.values);
  const rows: [string, string, string, number][] = [
    ['channelFontSize', t('settings:livetv.channelFontSize'), t('settings:livetv.channelNameExample'), 12],
    ['categoryFontSize', t('settings:livetv.categoryFontSize'), t('settings:livetv.categoryNameExample'), 13],
    ...(modern ? ([['sourceFontSize', t('settings:livetv.sourceFontSize'), t('settings:livetv.sourceNameExample'), 12]] as [string, string, string, number][]) : []),
    ['epgProgramFontSize', t('settings:livetv.programFontSize'), t('settings:livetv.programNameExample'), 14],
  ];
  return (
    <div className="playback-section">
      <Card title={t('settings:livetv.fontSizeTitle')} hint={t('settings:livetv.fontSizeSub')}>
        {rows.map(([key, label, example, fallback]) => {
          const size = numberOr(settingValue(overlay.values, key), fallback);
          return (
            <div key={key} className="livetv-font-row">
              <RangeField label={label} value={size} min={8} max={24} shown={`${size}px`} onChange={(value) => changeLiveTv(overlay, key, value)} />
              <span className="livetv-font-example" style={{ fontSize: `${size}px` }}>
                {example}
              </span>
            </div>
          );
        })}
        <div className="playback-actions">
          <button type="button" className="playback-btn" onClick={() => fontReset(modern).forEach(([key, value]) => changeLiveTv(overlay, key, value))}>
            {t('settings:livetv.resetToDefault')}
          </button>
        </div>
      </Card>
    </div>
  );
}

function FavoritesSettings({ overlay }: { overlay: OverlayState }) {
  const { t } = useTranslation();
  return (
    <div className="playback-section">
      <Card title={t('settings:livetv.favoritesTitle')} hint={t('settings:livetv.favoritesSub')}>
        <ChoiceField
          label={t('settings:livetv.favoritesMode')}
          hint={t('settings:livetv.favoritesModeSub')}
          value={textOr(overlay.values.favoritesMode, 'global')}
          options={[
            { value: 'global', label: t('settings:livetv.favoritesModeGlobal') },
            { value: 'perSource', label: t('settings:livetv.favoritesModePerSource') },
            { value: 'both', label: t('settings:livetv.favoritesModeBoth') },
          ]}
          onChange={(value) => changeLiveTv(overlay, 'favoritesMode', value)}
        />
        <SettingSwitch
          label={t('settings:livetv.alwaysSortFavoritesAlphabetically')}
          hint={t('settings:livetv.alwaysSortFavoritesAlphabeticallySub')}
          checked={settingValue(overlay.values, 'alwaysSortFavoritesAlphabetically') === true}
          onChange={(on) => changeLiveTv(overlay, 'alwaysSortFavoritesAlphabetically', on)}
        />
      </Card>
    </div>
  );
}

export function LiveTvSettings({ overlay, pendingSubTab, onSubTabShown }: Pick<SettingsScreenProps, 'overlay' | 'pendingSubTab' | 'onSubTabShown'>) {
  const { t } = useTranslation();
  const ids = useId();
  const [subTab, setSubTab] = usePendingSubTab(LIVETV_SUB_TABS, 'epg', pendingSubTab, onSubTabShown);

  const labels: Record<SubTab, string> = {
    epg: t('settings:livetv.tabs.epg'),
    logos: t('settings:livetv.tabs.logos'),
    'font-size': t('settings:livetv.tabs.fontSize'),
    'sort-order': t('settings:livetv.tabs.sortOrder'),
    search: t('settings:livetv.tabs.search'),
    'live-view': t('settings:livetv.tabs.liveView'),
    widgets: t('settings:livetv.tabs.widgets'),
    favorites: `⭐ ${t('settings:livetv.tabs.favorites')}`,
  };
  const sections: Record<SubTab, () => ReactElement> = {
    epg: () => <EpgGridSettings overlay={overlay} />,
    logos: () => <LogoSettingsTab overlay={overlay} />,
    'font-size': () => <FontSizeSettings overlay={overlay} />,
    'sort-order': () => <ChannelsSettingsSection overlay={overlay} mode="sort-order" />,
    search: () => <ChannelsSettingsSection overlay={overlay} mode="search" />,
    'live-view': () => <ChannelInfoOverlaySettings overlay={overlay} />,
    widgets: () => <WidgetSettingsTab overlay={overlay} />,
    favorites: () => <FavoritesSettings overlay={overlay} />,
  };

  return (
    <section className="settings-tab-panel playback-tab livetv-tab" data-tab="livetv" aria-labelledby={`${ids}-title`}>
      <h3 className="settings-tab-title" id={`${ids}-title`}>
        {t('settings:tabs.livetv')}
      </h3>
      <SettingsSubTabs tabs={LIVETV_SUB_TABS} active={subTab} labels={labels} label={t('settings:tabs.livetv')} idPrefix={ids} panelId={`${ids}-panel`} onChange={setSubTab} />
      <div id={`${ids}-panel`} role="tabpanel" aria-labelledby={subTabId(ids, subTab)} data-sub-tab={subTab}>
        {sections[subTab]()}
      </div>
    </section>
  );
}
