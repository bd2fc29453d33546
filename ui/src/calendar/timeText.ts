// Times of day as the calendar shows them: from the instant an episode airs,
// in the user's time zone and clock format; the network's own time text when
// no instant is known.
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../common/uiStore';

export function airTimeText(airstamp: string | null | undefined, airtime: string | null | undefined, language: string, clock: string): string {
  const at = typeof airstamp === 'string' && airstamp !== '' ? new Date(airstamp) : null;
  if (at === null || Number.isNaN(at.getTime())) return airtime ?? '';
  return new Intl.DateTimeFormat(language, { hour: '2-digit', minute: '2-digit', hour12: clock !== '24h' }).format(at);
}

export function useTimeOf(): (airstamp: string | null | undefined, airtime: string | null | undefined) => string {
  const { i18n } = useTranslation();
  const clock = useEpgClockFormat();
  return (airstamp, airtime) => airTimeText(airstamp, airtime, i18n.language || 'en', clock);
}
