// A game's first broadcast network as a button: it searches the guide's
// channels for that name, without opening the game.
import { useTranslation } from 'react-i18next';
import type { SportsEvent } from '../../data';

export function NetworkButton({ event, className, onChannel }: { event: SportsEvent; className: string; onChannel(name: string): void }) {
  const { t } = useTranslation();
  const network = event.channels[0]?.name;
  if (network === undefined) return null;
  return (
    <button
      type="button"
      className={className}
      title={t('sports:searchChannelsForNetwork', { network })}
      onClick={(e) => {
        e.stopPropagation();
        onChannel(network);
      }}
    >
      {network}
    </button>
  );
}
