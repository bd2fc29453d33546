// An athlete's headshot, or their initials when there is none or it fails to load.
import { useState } from 'react';
import { athleteInitials } from './teamPageRules';

export function AthleteAvatar({ name, headshot, size = 40 }: { name?: string; headshot?: string; size?: number }) {
  const [failed, setFailed] = useState(false);
  const style = { width: size, height: size };
  if (headshot !== undefined && headshot !== '' && !failed) {
    return <img className="tp-avatar" style={style} src={headshot} alt="" loading="lazy" onError={() => setFailed(true)} />;
  }
  return (
    <span className="tp-avatar tp-avatar-initials" style={{ ...style, fontSize: size * 0.38 }} aria-hidden="true">
      {athleteInitials(name)}
    </span>
  );
}
