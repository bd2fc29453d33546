// A person's page, opened from a cast entry: photo, facts, biography and
// their credits in rows. The service's names, biography and titles are
// rendered as text only; its images only as web addresses. A credit is not
// in the library: choosing one searches the library for its title.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { currentLocale } from '../i18n';
import { invoke } from '../bridge';
import {
  ageOn,
  biographyParts,
  creditKind,
  creditTitle,
  creditYear,
  fetchPerson,
  nameHue,
  personSections,
  type PersonCredit,
  type PersonDetails,
} from './discovery';
import { BACKDROP_SIZES, getTmdbApiKey, getTmdbClient, tmdbImageUrl } from './metadataService';
import { RowScroller } from './VodCarouselRow';
import './discovery.css';

export interface PersonPageProps {
  personId: string | number;
  onBack(): void;
  onItemClick(credit: { title: string; type: 'movie' | 'series' }): void;
}

function CreditCard({ credit, onClick }: { credit: PersonCredit; onClick(credit: PersonCredit): void }) {
  const [failed, setFailed] = useState(false);
  const poster = tmdbImageUrl(credit.poster_path, 'w342');
  const rating = Number(credit.vote_average);
  const role = [credit.character || credit.job, creditYear(credit)].filter((part) => part).join(' · ');
  const title = creditTitle(credit);
  return (
    <button type="button" className="vod-discovery-card" title={title} onClick={() => onClick(credit)}>
      <span className="vod-discovery-poster">
        {poster !== undefined && !failed ? (
          <img src={poster} alt="" loading="lazy" onError={() => setFailed(true)} />
        ) : (
          <span className="media-card-letter">{Array.from(title)[0] ?? '?'}</span>
        )}
        {Number.isFinite(rating) && rating > 0 && <span className="vod-discovery-rating">★ {rating.toFixed(1)}</span>}
      </span>
      <span className="vod-discovery-name">{title}</span>
      {role !== '' && <span className="vod-discovery-year">{role}</span>}
    </button>
  );
}

// The IMDb searches of people born on a day or in a place open in the system browser.
const openExternalUrl = (url: string) => invoke('plugin:opener|open_url', { url }).catch(() => undefined);

function longDate(day: string): string {
  const date = new Date(`${day}T00:00:00`);
  return Number.isNaN(date.getTime()) ? day : date.toLocaleDateString(currentLocale(), { year: 'numeric', month: 'long', day: 'numeric' });
}

export function PersonPage({ personId, onBack, onItemClick }: PersonPageProps) {
  const { t } = useTranslation();
  const [person, setPerson] = useState<PersonDetails | null | undefined>(undefined);
  const [photoFailed, setPhotoFailed] = useState(false);
  useEffect(() => {
    const key = getTmdbApiKey();
    if (key === undefined) {
      setPerson(null);
      return;
    }
    let live = true;
    setPerson(undefined);
    fetchPerson(getTmdbClient(key), personId)
      .then((answer) => live && setPerson(answer))
      .catch(() => live && setPerson(null));
    return () => {
      live = false;
    };
  }, [personId]);
  const sections = useMemo(() => (person ? personSections(person) : null), [person]);

  if (person === undefined) {
    return (
      <div className="vod-person vod-grid-state" role="status">
        <span className="vod-spinner" aria-hidden="true" />
        {t('stremio:loadingProfile')}
      </div>
    );
  }
  if (person === null || sections === null) {
    return (
      <div className="vod-person vod-grid-state">
        <button type="button" className="vod-service-back" onClick={onBack}>
          ‹ {t('vod:back')}
        </button>
        <p>{t('stremio:profileNotFound')}</p>
      </div>
    );
  }

  const name = String(person.name ?? '');
  const choose = (credit: PersonCredit) => onItemClick({ title: creditTitle(credit), type: creditKind(credit) });
  const photo = tmdbImageUrl(person.profile_path, 'h632');
  const backdrop = tmdbImageUrl(sections.knownFor[0]?.backdrop_path, BACKDROP_SIZES.full);
  const age = person.birthday ? ageOn(person.birthday, person.deathday ? new Date(`${person.deathday}T00:00:00`) : new Date()) : null;
  const allCredits = [...(person.combined_credits?.cast ?? []), ...(person.combined_credits?.crew ?? [])];
  const biography = biographyParts(String(person.biography ?? ''), allCredits);
  const born = person.birthday ? new Date(`${person.birthday}T00:00:00`) : null;
  const bornOn =
    born !== null && !Number.isNaN(born.getTime())
      ? `https://www.imdb.com/search/name/?birth_monthday=${String(born.getMonth() + 1).padStart(2, '0')}-${String(born.getDate()).padStart(2, '0')}`
      : undefined;
  const bornIn = person.place_of_birth ? `https://www.imdb.com/search/name/?birth_place=${encodeURIComponent(person.place_of_birth)}` : undefined;

  const rows: { title: string; credits: PersonCredit[] }[] = [
    { title: t('stremio:knownFor'), credits: sections.knownFor },
    { title: t('stremio:moviesCount', { count: sections.movies.length }), credits: sections.movies },
    { title: t('stremio:tvShowsCount', { count: sections.tv.length }), credits: sections.tv },
    { title: t('stremio:directing'), credits: sections.directing },
    { title: t('stremio:writing'), credits: sections.writing },
    { title: t('stremio:producing'), credits: sections.producing },
    { title: t('stremio:otherWork'), credits: sections.other.length > 3 ? sections.other : [] },
  ].filter((row) => row.credits.length > 0);

  return (
    <article className="vod-person" aria-label={name}>
      {backdrop !== undefined && <img className="vod-person-backdrop" src={backdrop} alt="" />}
      <div className="vod-person-content">
        <button type="button" className="vod-service-back" onClick={onBack}>
          ‹ {t('vod:back')}
        </button>
        <header className="vod-person-head">
          {photo !== undefined && !photoFailed ? (
            <img className="vod-person-photo" src={photo} alt="" onError={() => setPhotoFailed(true)} />
          ) : (
            <span
              className="vod-person-photo vod-person-initial"
              aria-hidden="true"
              style={{ background: `linear-gradient(135deg, hsl(${nameHue(name)} 55% 45%), hsl(${(nameHue(name) + 40) % 360} 60% 20%))` }}
            >
              {Array.from(name)[0] ?? '?'}
            </span>
          )}
          <div className="vod-person-facts">
            {person.known_for_department && <span className="vod-person-department">{person.known_for_department}</span>}
            <h1>{name}</h1>
            <dl>
              {person.birthday && (
                <div>
                  <dt>{t('stremio:born')}</dt>
                  <dd>
                    <button type="button" className="vod-person-link" title={t('stremio:seeOthersBorn')} onClick={() => bornOn && void openExternalUrl(bornOn)}>
                      {longDate(person.birthday)}
                    </button>
                    {age !== null && ` (${t('stremio:age')} ${age})`}
                  </dd>
                </div>
              )}
              {person.deathday && (
                <div>
                  <dt>†</dt>
                  <dd>{longDate(person.deathday)}</dd>
                </div>
              )}
              {person.place_of_birth && (
                <div>
                  <dt>⌂</dt>
                  <dd>
                    <button type="button" className="vod-person-link" title={t('stremio:seeOthersFromPlace')} onClick={() => bornIn && void openExternalUrl(bornIn)}>
                      {person.place_of_birth}
                    </button>
                  </dd>
                </div>
              )}
            </dl>
          </div>
        </header>
        {biography.length > 0 && (
          <p className="vod-person-biography">
            {biography.map((part, index) =>
              'credit' in part ? (
                <button key={index} type="button" className="vod-person-link" onClick={() => choose(part.credit)}>
                  {part.text}
                </button>
              ) : (
                <span key={index}>{part.text}</span>
              ),
            )}
          </p>
        )}
        {rows.length === 0 && <p className="vod-grid-state">{t('stremio:noFilmography')}</p>}
        {rows.map((row) => (
          <RowScroller key={row.title} title={row.title}>
            {row.credits.map((credit, index) => (
              <CreditCard key={`${credit.media_type}:${credit.id}:${credit.job ?? credit.character ?? ''}:${index}`} credit={credit} onClick={choose} />
            ))}
          </RowScroller>
        ))}
      </div>
    </article>
  );
}
