// The page of the "sports" view: the brand, one button per built tab and the
// chosen tab's screen. The chosen tab lives in the sports UI store so the
// hub opens where the user left it.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { Channel } from '../../live';
import type { SportsEvent } from '../data';
import { useSportsUI } from '../uiSlice';
import { AthleteModal, GameDetailModal } from './detail';
import { HUB_TABS, shownTab } from './hubTabs';
import './games/games.css';
import './sportsHub.css';
import { SportsErrorBoundary } from './SportsErrorBoundary';
import { useSportsPrefsStore } from '../preferences/sportsPrefsStore';
import { tabAfterPreferences, visibleHubTabs } from './tabSet';
import { TeamPage, type TeamPageTeam } from './team/TeamPage';

export interface SportsHubProps {
  visible: boolean;
  onClose(): void;
  onSearchChannels(text: string): void;
  onPlayChannel(channel: Channel): void;
  /** Plays a channel of the library by its stream id (the game centre's "Watch"). */
  onPlayStream(streamId: string): void;
  /** The video preview at the top, drawn by the shell (which keeps the choice) while it is on. */
  preview?: ReactNode;
  previewEnabled?: boolean;
  onTogglePreview?(): void;
}

export function SportsHub({ onSearchChannels, onPlayChannel, onPlayStream, preview, previewEnabled = false, onTogglePreview }: SportsHubProps) {
  const { t } = useTranslation();
  const selected = useSportsUI((state) => state.sportsSelectedTab);
  const select = useSportsUI((state) => state.setSportsSelectedTab);
  // The game whose centre is open over the hub.
  const [selectedEvent, setSelectedEvent] = useState<SportsEvent | null>(null);
  // The team page drawn over the tab, opened from any team name or logo in it.
  const [openTeam, setOpenTeam] = useState<{ team: TeamPageTeam; onRoot?: () => void } | null>(null);
  const onOpenTeam = useCallback((team: TeamPageTeam, onRoot?: () => void) => setOpenTeam({ team, onRoot }), []);
  const [athlete, setAthlete] = useState<{ id: string; league: string } | null>(null);
  const prefsLoaded = useSportsPrefsStore((state) => state.loaded);
  const showWorldCup = useSportsPrefsStore((state) => state.showWorldCupTab);
  const tabs = visibleHubTabs(HUB_TABS, showWorldCup);
  useEffect(() => {
    const kept = tabAfterPreferences(selected, prefsLoaded, showWorldCup);
    if (kept !== selected) select(kept);
  }, [selected, prefsLoaded, showWorldCup, select]);
  const tab = shownTab(tabs, selected);
  const Screen = tab?.component;
  const choose = (id: string) => {
    setOpenTeam(null);
    select(id);
  };
  const closeTeam = () => setOpenTeam(null);
  return (
    <div className={preview !== undefined && previewEnabled ? 'sh-root sh-with-preview' : 'sh-root'}>
      <header className="sh-topbar">
        <span className="sh-brand">{t('sports:brandName')}</span>
        <nav className="sh-tabs" aria-label={t('sports:brandName')}>
          {tabs.map((entry) => (
            <button
              key={entry.id}
              type="button"
              data-key={entry.id}
              className={entry === tab ? 'sh-tab active' : 'sh-tab'}
              aria-pressed={entry === tab}
              onClick={() => choose(entry.id)}
            >
              {t(entry.labelKey)}
            </button>
          ))}
        </nav>
        {onTogglePreview !== undefined && (
          <button type="button" className="sh-button sh-preview-toggle" aria-pressed={previewEnabled} onClick={onTogglePreview}>
            {previewEnabled ? t('sports:hideVideoPreview') : t('sports:showVideoPreview')}
          </button>
        )}
      </header>
      {preview}
      <main className="sh-content">
        {openTeam !== null && (
          <SportsErrorBoundary key={`team-${openTeam.team.leagueId ?? ''}-${openTeam.team.id}`}>
            <TeamPage
              team={openTeam.team}
              onClose={closeTeam}
              onRoot={
                openTeam.onRoot === undefined
                  ? undefined
                  : () => {
                      closeTeam();
                      openTeam.onRoot?.();
                    }
              }
              fromTab={tab === undefined ? undefined : t(tab.labelKey)}
              onSearchChannels={onSearchChannels}
              onOpenGame={setSelectedEvent}
              onOpenAthlete={(id, league) => setAthlete({ id, league })}
            />
          </SportsErrorBoundary>
        )}
        {/* The tab stays mounted under a team page so closing it returns to the tab as it was. */}
        {Screen !== undefined && (
          <div className="sh-tab-screen" hidden={openTeam !== null}>
            <SportsErrorBoundary key={tab?.id}>
              <Screen onSearchChannels={onSearchChannels} onPlayChannel={onPlayChannel} onOpenGame={setSelectedEvent} onOpenTeam={onOpenTeam} />
            </SportsErrorBoundary>
          </div>
        )}
      </main>
      {selectedEvent !== null && (
        <GameDetailModal
          event={selectedEvent}
          onClose={() => setSelectedEvent(null)}
          onWatch={onPlayStream}
          onChannelClick={onSearchChannels}
        />
      )}
      {athlete !== null && <AthleteModal athleteId={athlete.id} leagueId={athlete.league} onClose={() => setAthlete(null)} />}
    </div>
  );
}
