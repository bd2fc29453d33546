// Settings > Navigation: which title-bar buttons and guide toolbar buttons
// show, which built-in groups the Live TV and VOD sidebars list, and the
// guide's catch-up filter. The hidden lists are read from the interface
// store the title bar and the guide draw from, so a box is ticked exactly
// when its button shows; a change goes to that store and to the settings.
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useUIStore } from '../../common/uiStore';
import { SettingsSubTabs, subTabId, usePendingSubTab } from '../panel/SettingsSubTabs';
import { SettingSwitch } from '../security/SettingSwitch';
import { EPG_ACTION_BUTTONS, NAV_TABS, withShown } from './navigationItems';
import '../playback/playbackSettings.css';
import '../interface/generalTabs.css';

const SUB_TABS = ['titlebar', 'category', 'vod', 'epg'] as const;

type Props = Pick<SettingsScreenProps, 'overlay' | 'pendingSubTab' | 'onSubTabShown'>;

function ShownBoxes({ ids, hidden, labelOf, onChange }: {
  ids: readonly string[];
  hidden: readonly string[];
  labelOf(id: string): string;
  onChange(next: string[]): void;
}) {
  return (
    <div className="general-checks">
      {ids.map((id) => (
        <label key={id} className="general-check" data-item={id}>
          <input type="checkbox" checked={!hidden.includes(id)} onChange={(event) => onChange(withShown(hidden, id, event.target.checked))} />
          <span>{labelOf(id)}</span>
        </label>
      ))}
    </div>
  );
}

export function NavigationSettingsTab({ overlay, pendingSubTab, onSubTabShown }: Props) {
  const { t } = useTranslation();
  const ids = useId();
  const [subTab, setSubTab] = usePendingSubTab(SUB_TABS, 'titlebar', pendingSubTab, onSubTabShown);
  const labels = Object.fromEntries(SUB_TABS.map((id) => [id, t(`settings:navigation.tabs.${id}`)])) as Record<(typeof SUB_TABS)[number], string>;
  const { values, change } = overlay;
  const navHidden = useUIStore((s) => s.navHiddenTabs);
  const epgHidden = useUIStore((s) => s.epgHiddenButtons);
  const catchupFilter = useSettingsStore((s) => s.epgCatchupFilterEnabled === true);

  const setNavHidden = (next: string[]) => {
    useUIStore.getState().setNavHiddenTabs(next);
    change('navHiddenTabs', next);
  };
  const setEpgHidden = (next: string[]) => {
    useUIStore.getState().setEpgHiddenButtons(next);
    change('epgHiddenButtons', next);
  };

  const switches = (keys: readonly string[], shown: (key: string) => boolean) =>
    keys.map((key) => (
      <SettingSwitch
        key={key}
        label={t(`settings:navigation.${key}`)}
        hint={t(`settings:navigation.${key}Sub`)}
        checked={shown(key)}
        onChange={(on) => change(key, on)}
      />
    ));

  // The overlay's value once it has read the settings, else the settings store's.
  const vodShown = (key: string) => {
    const value = values[key] ?? (useSettingsStore.getState() as unknown as Record<string, unknown>)[key];
    return value !== false;
  };

  let body;
  if (subTab === 'titlebar') {
    body = (
      <section className="playback-card" aria-labelledby={`${ids}-nav`}>
        <h4 className="playback-card-title" id={`${ids}-nav`}>
          {t('settings:navigation.mainNavTabs')}
        </h4>
        <p className="general-hint">{t('settings:navigation.mainNavDescription')}</p>
        <ShownBoxes ids={NAV_TABS} hidden={navHidden} labelOf={(id) => t(`nav:items.${id}`)} onChange={setNavHidden} />
      </section>
    );
  } else if (subTab === 'category') {
    body = (
      <section className="playback-card" aria-labelledby={`${ids}-category`}>
        <h4 className="playback-card-title" id={`${ids}-category`}>
          {t('settings:navigation.liveTvCategories')}
        </h4>
        <p className="general-hint">{t('settings:navigation.liveTvCategoriesDescription')}</p>
        {switches(['showAllChannels', 'showFavorites', 'showWatchlist', 'showRecentlyViewed'], (key) => values[key] !== false)}
      </section>
    );
  } else if (subTab === 'vod') {
    body = (
      <section className="playback-card" aria-labelledby={`${ids}-vod`}>
        <h4 className="playback-card-title" id={`${ids}-vod`}>
          {t('settings:navigation.vodCategories')}
        </h4>
        <p className="general-hint">{t('settings:navigation.vodCategoriesDescription')}</p>
        {switches(['showVodAll', 'showVodFavorites', 'showVodPlaylists', 'showVodLocal', 'showVodRecent'], vodShown)}
      </section>
    );
  } else {
    body = (
      <section className="playback-card" aria-labelledby={`${ids}-epg`}>
        <h4 className="playback-card-title" id={`${ids}-epg`}>
          {t('settings:navigation.epgButtons')}
        </h4>
        <p className="general-hint">{t('settings:navigation.epgButtonsDescription')}</p>
        <ShownBoxes ids={EPG_ACTION_BUTTONS} hidden={epgHidden} labelOf={(id) => t(`nav:epgButtons.${id}`)} onChange={setEpgHidden} />
        <div className="general-inline">
          <label className="general-check">
            <input
              type="checkbox"
              checked={catchupFilter}
              onChange={(event) => useSettingsStore.getState().setEpgCatchupFilterEnabled(event.target.checked)}
            />
            <span>{t('settings:navigation.epgCatchupFilter')}</span>
          </label>
          <button
            type="button"
            className="general-help"
            title={t('settings:navigation.epgCatchupFilterTooltip')}
            aria-label={t('settings:navigation.epgCatchupFilterTooltip')}
          >
            ?
          </button>
        </div>
      </section>
    );
  }

  return (
    <section className="settings-tab-panel general-tab" data-tab="navigation" aria-label={t('settings:tabs.navigation')}>
      <SettingsSubTabs
        tabs={SUB_TABS}
        active={subTab}
        labels={labels}
        label={t('settings:tabs.navigation')}
        idPrefix={ids}
        panelId={`${ids}-panel`}
        onChange={setSubTab}
      />
      <div id={`${ids}-panel`} role="tabpanel" aria-labelledby={subTabId(ids, subTab)} className="general-tab-body">
        {body}
      </div>
    </section>
  );
}
