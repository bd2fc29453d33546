// A team's injuries, stat leaders and news.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { openWebLink } from '../../../common/externalLink';
import type { TeamInjury, TeamLeaderCategory, TeamNewsItem } from '../../data';
import { AthleteAvatar } from './AthleteAvatar';
import { injuryTone } from './teamPageRules';

const jersey = (number?: string) => (number === undefined || number === '' ? '' : `#${number}`);

export function TeamInjuries({ injuries }: { injuries: TeamInjury[] }) {
  return (
    <div className="tp-cards">
      {injuries.map((injury) => (
        <div key={injury.id} className="tp-card tp-injury">
          <AthleteAvatar name={injury.athleteName} headshot={injury.headshot} />
          <div className="tp-injury-body">
            <div className="tp-injury-name">
              <span>{injury.athleteName}</span> <span className="tp-muted">{jersey(injury.jersey)}</span> <span className="tp-muted">{injury.position}</span>
            </div>
            <span className={`tp-status ${injuryTone(injury.status)}`}>{injury.status}</span>
            <p className="tp-muted">{injury.comment || injury.shortComment}</p>
          </div>
        </div>
      ))}
    </div>
  );
}

function LeaderCategory({ category }: { category: TeamLeaderCategory }) {
  const { t } = useTranslation();
  const [all, setAll] = useState(false);
  const shown = all ? category.leaders : category.leaders.slice(0, 5);
  return (
    <div className="tp-card tp-leaders">
      <h4 className="tp-month">{category.displayName || category.name}</h4>
      <ol>
        {shown.map((leader, index) => (
          <li key={`${leader.athleteId}-${index}`}>
            <span className="tp-depth-rank">{index + 1}</span>
            <AthleteAvatar name={leader.name} headshot={leader.headshot} size={28} />
            <span className="tp-leader-name">{leader.name}</span>
            <span className="tp-muted">{jersey(leader.jersey)}</span>
            <span className="tp-leader-value">{leader.valueDisplay}</span>
          </li>
        ))}
      </ol>
      {category.leaders.length > 5 && (
        <button type="button" className="tp-schedule-toggle" onClick={() => setAll(!all)}>
          {all ? t('sports:showTop5') : t('sports:showAllCount', { count: category.leaders.length })}
        </button>
      )}
    </div>
  );
}

export function TeamLeaders({ categories }: { categories: TeamLeaderCategory[] }) {
  return (
    <div className="tp-cards">
      {categories.map((category) => <LeaderCategory key={category.name} category={category} />)}
    </div>
  );
}

export function TeamNews({ items }: { items: TeamNewsItem[] }) {
  return (
    <div className="tp-cards">
      {items.map((item) => (
        <a
          key={item.id}
          className="tp-card tp-news"
          href={item.link}
          target="_blank"
          rel="noopener noreferrer"
          onClick={(event) => {
            event.preventDefault();
            openWebLink(item.link, 'team news');
          }}
        >
          {item.imageUrl !== undefined && <img src={item.imageUrl} alt="" loading="lazy" onError={(e) => (e.currentTarget.style.display = 'none')} />}
          <h4>{item.headline}</h4>
          {item.description !== undefined && <p className="tp-muted">{item.description}</p>}
          {item.published !== undefined && <span className="tp-muted">{item.published}</span>}
        </a>
      ))}
    </div>
  );
}
