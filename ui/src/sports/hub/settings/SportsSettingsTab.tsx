// The hub's "Settings" tab: which leagues the sports screens follow, the World
// Cup tab, automatic swapping of dead team streams, the logo cache and the
// team channels dialog.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { clearSportsCaches, SPORT_CATEGORY_NAMES, SPORTS_LEAGUES } from '../../data';
import { TeamChannelsModal } from '../../channels/TeamChannelsModal';
import { useSportsPrefsStore } from '../../preferences/sportsPrefsStore';

const CLEARED_SHOWN_MS = 3_000;

/** The categories in their fixed order, each with its leagues in table order; empty ones left out. */
export function leagueCategories() {
  return Object.keys(SPORT_CATEGORY_NAMES)
    .map((id) => ({ id, name: SPORT_CATEGORY_NAMES[id], leagues: SPORTS_LEAGUES.filter((league) => league.category === id) }))
    .filter((category) => category.leagues.length > 0);
}

function Switch({ label, checked, onChange, hint }: { label: string; checked: boolean; onChange(on: boolean): void; hint?: string }) {
  return (
    <label className="hp-switch">
      <span className="hp-switch-text">
        <span>{label}</span>
        {hint !== undefined && <small>{hint}</small>}
      </span>
      <input type="checkbox" role="switch" className="toggle-switch" checked={checked} onChange={(event) => onChange(event.target.checked)} />
    </label>
  );
}

export function SportsSettingsTab() {
  const { t } = useTranslation();
  const prefs = useSportsPrefsStore();
  const [cleared, setCleared] = useState(false);
  const [channelsOpen, setChannelsOpen] = useState(false);
  const clearedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const enabled = new Set(prefs.enabledLeagues);

  useEffect(() => {
    if (!prefs.loaded) void prefs.loadSettings().catch(() => undefined);
  }, [prefs.loaded, prefs.loadSettings]);
  useEffect(() => () => clearTimeout(clearedTimer.current), []);

  const clearLogos = () => {
    clearSportsCaches();
    setCleared(true);
    clearTimeout(clearedTimer.current);
    clearedTimer.current = setTimeout(() => setCleared(false), CLEARED_SHOWN_MS);
  };
  // A failed write leaves the switch as the user set it; the store keeps the state.
  const quietly = (write: Promise<void>) => void write.catch(() => undefined);

  return (
    <div className="hp-settings">
      <section className="hp-card">
        <header className="hp-card-head">
          <div>
            <h3>{t('sports:configureActiveLeagues')}</h3>
            <p className="hp-muted">{t('sports:enabledLeaguesDesc')}</p>
          </div>
          <button type="button" className="sh-button" onClick={() => quietly(prefs.resetToDefaults())}>
            {t('common:resetToDefaults')}
          </button>
        </header>
      </section>
      <section className="hp-card">
        <h3>{t('sports:generalSettings')}</h3>
        <Switch label={t('sports:showWorldCupTab')} checked={prefs.showWorldCupTab} onChange={(on) => quietly(prefs.setShowWorldCupTab(on))} />
        <Switch
          label={t('sports:autoSwapDeadStreams')}
          hint={t('sports:autoSwapDeadStreamsDesc')}
          checked={prefs.autoSwapDeadStreams}
          onChange={(on) => quietly(prefs.setAutoSwapDeadStreams(on))}
        />
        <div className="hp-setting-row">
          <span className="hp-switch-text">
            <span>{t('sports:cachedSportsLogos')}</span>
            <small>{t('sports:logosCacheDesc')}</small>
          </span>
          <button type="button" className="sh-button" onClick={clearLogos}>
            {cleared ? `✓ ${t('sports:cacheCleared')}` : t('sports:clearLogoCache')}
          </button>
        </div>
        <div className="hp-setting-row">
          <span className="hp-switch-text">
            <span>{t('sports:teamChannels')}</span>
            <small>{t('sports:teamChannelsDesc')}</small>
          </span>
          <button type="button" className="sh-button" onClick={() => setChannelsOpen(true)}>
            {t('sports:manageTeamChannels')}
          </button>
        </div>
      </section>
      <div className="hp-category-grid">
        {leagueCategories().map((category) => (
          <section key={category.id} className="hp-card hp-category" data-category={category.id}>
            <header className="hp-card-head">
              <h3>{category.name}</h3>
              <Switch
                label={t('sports:all')}
                checked={category.leagues.every((league) => enabled.has(league.id))}
                onChange={(on) => quietly(prefs.setCategoryAll(category.id, on))}
              />
            </header>
            {category.leagues.map((league) => (
              <Switch key={league.id} label={league.name} checked={enabled.has(league.id)} onChange={() => quietly(prefs.toggleLeagueAll(league.id))} />
            ))}
          </section>
        ))}
      </div>
      {channelsOpen && <TeamChannelsModal onClose={() => setChannelsOpen(false)} />}
    </div>
  );
}
