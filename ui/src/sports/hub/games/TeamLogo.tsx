// A team's or athlete's logo, or, when there is none or it fails to load, a
// circle with the name's initials in a colour drawn from the name.
import { useState, type MouseEvent } from 'react';

/** The first letters of the first two words, upper-cased. */
export function nameInitials(name: string): string {
  return name
    .split(/\s+/)
    .filter((word) => word !== '')
    .slice(0, 2)
    .map((word) => word[0]!.toUpperCase())
    .join('');
}

/** A hue for the name: its 31-multiplier string hash (32-bit), absolute, modulo 360. */
export function nameHue(name: string): number {
  let hash = 0;
  for (let i = 0; i < name.length; i += 1) hash = (Math.imul(hash, 31) + name.charCodeAt(i)) | 0;
  return Math.abs(hash) % 360;
}

export function TeamLogo({ name, logo, size = 'md' }: { name: string; logo?: string; size?: 'sm' | 'md' | 'lg' }) {
  const [failed, setFailed] = useState<string | null>(null);
  if (logo !== undefined && logo !== '' && failed !== logo) {
    return <img className={`gc-logo gc-logo-${size}`} src={logo} alt="" loading="lazy" onError={() => setFailed(logo)} />;
  }
  return (
    <span className={`gc-logo gc-logo-${size} gc-logo-initials`} style={{ background: `hsl(${nameHue(name)} 60% 45%)` }} aria-hidden="true">
      {nameInitials(name)}
    </span>
  );
}

/** A team name in two lines: the city (all words but the last) and the nickname. */
export function TeamNameLines({ name }: { name: string }) {
  const words = name.trim().split(/\s+/);
  if (words.length < 2) return <span className="gc-name">{name}</span>;
  return (
    <span className="gc-name">
      <span className="gc-name-city">{words.slice(0, -1).join(' ')}</span>
      <span className="gc-name-nick">{words.at(-1)}</span>
    </span>
  );
}

/**
 * A team's logo and two-line name; given `onOpen`, a button that opens the
 * team's page without the press reaching the card around it (which opens the game).
 */
export function TeamFace({ name, logo, size, onOpen }: { name: string; logo?: string; size: 'sm' | 'md' | 'lg'; onOpen?(): void }) {
  const face = (
    <>
      <TeamLogo name={name} logo={logo} size={size} />
      <TeamNameLines name={name} />
    </>
  );
  if (onOpen === undefined) return face;
  const press = (click: MouseEvent) => {
    click.stopPropagation();
    onOpen();
  };
  return (
    <button type="button" className={`gc-team-link gc-team-link-${size}`} aria-label={name} onClick={press}>
      {face}
    </button>
  );
}
