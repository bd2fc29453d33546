// A logo, flag or headshot of the sports service that is left out when it
// fails to load, so a missing image never shows as a broken one.
import { useState, type ReactNode } from 'react';

export function HubImage({ src, className, fallback = null }: { src?: string; className: string; fallback?: ReactNode }) {
  const [failed, setFailed] = useState<string | null>(null);
  if (src === undefined || src === '' || failed === src) return <>{fallback}</>;
  return <img className={className} src={src} alt="" loading="lazy" onError={() => setFailed(src)} />;
}
