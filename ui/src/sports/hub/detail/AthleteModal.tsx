// A player's card: who they are, their season splits, their seasons and their
// game log, with the latest news about them. Both requests run together; an
// answer that arrives after the card closed or moved to another player is
// dropped. News opens in the user's browser, and only when its link is a web
// address.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../../common/Dialog';
import { openWebLink, isWebLink } from '../../../common/externalLink';
import { fetchAthleteGameLog, fetchAthleteProfile, type AthleteProfile, type GameLog, type StatTable as Table } from '../../data';
import { TeamLogo } from '../games/TeamLogo';
import { DetailTabs, StatTable, TabPanel, Unavailable } from './DetailParts';

export interface AthleteModalProps {
  athleteId: string;
  leagueId?: string;
  onClose(): void;
}

type AthleteTab = 'overview' | 'seasons' | 'gamelog';

interface Loaded {
  profile: AthleteProfile | null;
  gameLog: GameLog | null;
}

export function AthleteModal({ athleteId, leagueId = 'nfl', onClose }: AthleteModalProps) {
  const { t } = useTranslation();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [tab, setTab] = useState<AthleteTab>('overview');

  useEffect(() => {
    let current = true;
    setLoaded(null);
    setTab('overview');
    void Promise.all([fetchAthleteProfile(athleteId, leagueId), fetchAthleteGameLog(athleteId, leagueId)]).then(
      ([profile, gameLog]) => current && setLoaded({ profile, gameLog }),
    );
    return () => {
      current = false;
    };
  }, [athleteId, leagueId]);

  const profile = loaded?.profile ?? null;
  const title = profile?.bio.name ?? t('sports:player');
  return (
    <Dialog title={title} onClose={onClose} backdrop className="gd-dialog gd-athlete">
      {loaded === null ? (
        <p className="gd-muted" role="status">
          {t('sports:loadingPlayerProfile')}
        </p>
      ) : profile === null ? (
        <Unavailable text={t('sports:playerDetailsUnavailable')} />
      ) : (
        <>
          <AthleteHeader profile={profile} />
          <DetailTabs<AthleteTab>
            label={profile.bio.name}
            active={tab}
            onChange={setTab}
            tabs={[
              { id: 'overview', label: t('sports:detail.overview') },
              { id: 'seasons', label: t('sports:detail.seasonStats') },
              { id: 'gamelog', label: `${t('sports:detail.gameLog')} (${loaded.gameLog?.rows.length ?? 0})` },
            ]}
          />
          <div className="gd-body">
            <TabPanel id={tab}>
              {tab === 'overview' && <Overview profile={profile} />}
              {tab === 'seasons' && <Tables tables={profile.seasonHistory} empty={t('sports:careerStatsUnavailable')} />}
              {tab === 'gamelog' && <GameLogTable log={loaded.gameLog} />}
            </TabPanel>
          </div>
        </>
      )}
    </Dialog>
  );
}

function AthleteHeader({ profile }: { profile: AthleteProfile }) {
  const { t } = useTranslation();
  const { bio } = profile;
  const facts: [string, string | number | undefined][] = [
    [t('sports:detail.height', { value: bio.height }), bio.height],
    [t('sports:detail.weight', { value: bio.weight }), bio.weight],
    [t('sports:detail.age', { value: bio.age }), bio.age],
    [t('sports:detail.experience', { value: bio.experience }), bio.experience],
    [t('sports:detail.college', { value: bio.college }), bio.college],
  ];
  const line = [bio.jersey ? `#${bio.jersey}` : '', bio.position ?? '', bio.teamName ?? ''].filter(Boolean);
  return (
    <div className="gd-athlete-header">
      <TeamLogo logo={bio.headshot} name={bio.name.slice(0, 1)} size="lg" />
      <div className="gd-athlete-who">
        <div className="gd-athlete-line">
          {line.map((part, index) => (
            <span key={part} className="gd-athlete-part">
              {index > 0 && (
                <span className="gd-sep" aria-hidden="true">
                  •
                </span>
              )}
              {part === bio.teamName && bio.teamLogo ? <TeamLogo logo={bio.teamLogo} name={part} size="sm" /> : null}
              {part}
            </span>
          ))}
        </div>
        <div className="gd-pills">
          {facts
            .filter(([, value]) => value !== undefined && value !== '')
            .map(([text]) => (
              <span key={text} className="gd-pill">
                {text}
              </span>
            ))}
          {bio.injuryStatus ? <span className="gd-pill gd-pill-injury">{bio.injuryStatus}</span> : null}
        </div>
      </div>
    </div>
  );
}

function Tables({ tables, empty }: { tables: readonly Table[]; empty: string }) {
  if (tables.length === 0) return <Unavailable text={empty} />;
  return (
    <>
      {tables.map((table, index) => (
        <section key={`${table.category}-${index}`} className="gd-group">
          <h4 className="gd-group-title">{table.category}</h4>
          <StatTable
            first=""
            labels={table.labels}
            rows={table.rows.map((row, at) => ({ key: `${row.title}-${at}`, head: row.title, cells: row.stats }))}
          />
        </section>
      ))}
    </>
  );
}

function Overview({ profile }: { profile: AthleteProfile }) {
  const { t } = useTranslation();
  const news = profile.news.slice(0, 3);
  return (
    <>
      <Tables tables={profile.overviewSplits} empty={t('sports:overviewStatsUnavailable')} />
      {news.length > 0 && (
        <section className="gd-section gd-news">
          <h4 className="gd-section-title">{t('sports:relatedNews')}</h4>
          <ul>
            {news.map((item) => (
              <li key={item.id}>
                {isWebLink(item.link) ? (
                  <button type="button" className="gd-news-link" onClick={() => openWebLink(item.link, 'sports')}>
                    {item.headline}
                  </button>
                ) : (
                  <span className="gd-news-text">{item.headline}</span>
                )}
              </li>
            ))}
          </ul>
        </section>
      )}
    </>
  );
}

function GameLogTable({ log }: { log: GameLog | null }) {
  const { t, i18n } = useTranslation();
  if (log === null || log.rows.length === 0) return <Unavailable text={t('sports:gameLogUnavailable')} />;
  const day = new Intl.DateTimeFormat(i18n.language, { month: 'short', day: 'numeric' });
  const dateOf = (text: string) => {
    const date = new Date(text);
    return text === '' || Number.isNaN(date.getTime()) ? '-' : day.format(date);
  };
  return (
    <div className="gd-table-wrap">
      <table className="gd-table gd-gamelog">
        <thead>
          <tr>
            <th scope="col">{t('sports:date')}</th>
            <th scope="col">{t('sports:opponent')}</th>
            <th scope="col">{t('sports:result')}</th>
            {log.labels.map((label, index) => (
              <th key={`${label}-${index}`} scope="col">
                {label}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {log.rows.map((row) => (
            <tr key={row.id}>
              <td>{dateOf(row.gameDate)}</td>
              <td>
                <span className="gd-player">
                  <span className="gd-muted">{row.atVs}</span>
                  <TeamLogo logo={row.opponentLogo} name={row.opponentName} size="sm" />
                  {row.opponentName}
                </span>
              </td>
              <td className={`gd-result gd-result-${row.gameResult.toLowerCase() || 'none'}`}>
                {[row.gameResult, row.score].filter(Boolean).join(' ')}
              </td>
              {row.stats.map((stat, index) => (
                <td key={index}>{stat}</td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
