// One button's (or chord's) action: a choice among the selectable actions.
import { useTranslation } from 'react-i18next';
import { SELECTABLE_ACTIONS, shownAction } from './padMaps';

interface ActionChoiceProps {
  label: string;
  action: string | undefined;
  onChange(action: string): void;
}

export function ActionChoice({ label, action, onChange }: ActionChoiceProps) {
  const { t } = useTranslation();
  return (
    <select className="controllers-action-choice" aria-label={label} value={shownAction(action)} onChange={(event) => onChange(event.target.value)}>
      {SELECTABLE_ACTIONS.map((id) => (
        <option key={id} value={id}>
          {t(`settings:controllers.mapping.actions.${id}`)}
        </option>
      ))}
    </select>
  );
}
