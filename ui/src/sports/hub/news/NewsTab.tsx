// The hub's "News" tab: the latest articles of the followed leagues, or of
// one league. Links leave the app only as web addresses, through the desktop.
import { useCallback, useEffect, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { isWebLink, openWebLink } from '../../../common/externalLink';
import { formatLocaleDate } from '../../../i18n';
import { fetchLeagueNews, getAllLeagues, type LeagueNewsItem } from '../../data';
import { useSportsPrefsStore } from '../../preferences/sportsPrefsStore';
import { mergeNews, newsAge, newsLeagueTag, NEWS_ONE_LEAGUE, NEWS_PER_LEAGUE } from './newsRules';

const ALL = 'all';

async function loadNews(choice: string, leagues: readonly string[]): Promise<LeagueNewsItem[]> {
  if (choice !== ALL) return fetchLeagueNews(choice, NEWS_ONE_LEAGUE);
  const lists: LeagueNewsItem[][] = [];
  // One league after another keeps the request rate to the service low.
  for (const league of leagues) lists.push(await fetchLeagueNews(league, NEWS_PER_LEAGUE));
  return mergeNews(lists);
}

function NewsCard({ item }: { item: LeagueNewsItem }) {
  const { t } = useTranslation();
  const [imageFailed, setImageFailed] = useState(false);
  const age = item.published === undefined ? null : newsAge(item.published, Date.now());
  const ageText =
    age === null ? '' : 'date' in age ? formatLocaleDate(age.date, { month: 'short', day: 'numeric', year: 'numeric' }) : t(age.key, 'count' in age ? { count: age.count } : {});
  const open = (event: MouseEvent) => {
    event.preventDefault();
    openWebLink(item.link, 'sports news');
  };
  return (
    <a className="hp-news-card" href={isWebLink(item.link) ? item.link : undefined} onClick={open} target="_blank" rel="noreferrer">
      {item.image !== undefined && !imageFailed && (
        <div className="hp-news-image">
          <img src={item.image} alt="" loading="lazy" onError={() => setImageFailed(true)} />
        </div>
      )}
      <div className="hp-news-body">
        <div className="hp-news-meta">
          <span className="hp-tag">{newsLeagueTag(item.leagueId)}</span>
          <span className="hp-muted">{ageText}</span>
        </div>
        <h3>{item.title}</h3>
        {item.description !== undefined && <p className="hp-muted">{item.description}</p>}
      </div>
    </a>
  );
}

export function NewsTab() {
  const { t } = useTranslation();
  const loaded = useSportsPrefsStore((state) => state.loaded);
  const loadSettings = useSportsPrefsStore((state) => state.loadSettings);
  const newsLeagues = useSportsPrefsStore((state) => state.newsLeagues);
  const [choice, setChoice] = useState(ALL);
  const [items, setItems] = useState<LeagueNewsItem[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    if (!loaded) void loadSettings().catch(() => undefined);
  }, [loaded, loadSettings]);

  const leaguesKey = newsLeagues.join(',');
  useEffect(() => {
    if (!loaded) return;
    let current = true;
    setFailed(false);
    loadNews(choice, leaguesKey === '' ? [] : leaguesKey.split(','))
      .then((found) => current && setItems(found))
      .catch(() => current && setFailed(true));
    return () => {
      current = false;
    };
  }, [loaded, choice, leaguesKey, attempt]);

  const retry = useCallback(() => setAttempt((n) => n + 1), []);

  const heading = (
    <header className="hp-section-head">
      <h3>{t('sports:news')}</h3>
      <select className="hp-select" value={choice} aria-label={t('sports:league')} onChange={(event) => setChoice(event.target.value)}>
        <option value={ALL}>{t('sports:allLeagues')}</option>
        {getAllLeagues().map((league) => (
          <option key={league.id} value={league.id}>
            {league.name}
          </option>
        ))}
      </select>
    </header>
  );
  if (failed) {
    return (
      <div className="sh-error">
        <p>{t('sports:failedLoadNews')}</p>
        <button type="button" className="sh-button" onClick={retry}>
          {t('common:retry')}
        </button>
      </div>
    );
  }
  if (items === null) {
    return (
      <div className="hp-news">
        {heading}
        <div className="hp-news-grid" aria-busy="true">
          {Array.from({ length: 6 }, (_, index) => (
            <div key={index} className="hp-news-card hp-placeholder" />
          ))}
        </div>
      </div>
    );
  }
  return (
    <div className="hp-news">
      {heading}
      {items.length === 0 ? (
        <div className="hp-empty">
          <h3>{t('sports:noNewsAvailable')}</h3>
          <p className="hp-muted">{t('sports:noNewsCheckBack')}</p>
        </div>
      ) : (
        <div className="hp-news-grid">
          {items.map((item) => (
            <NewsCard key={`${item.leagueId}-${item.id}`} item={item} />
          ))}
        </div>
      )}
    </div>
  );
}
