// "Button Mapping Customization": one card per pad button, grouped, each with
// the action it carries out. A choice stores the whole map in effect with that
// button changed, so the stored map is complete from the first change on.
import { useTranslation } from 'react-i18next';
import { defaultControllerMappings } from '../../../common/settings/defaults';
import { ActionChoice } from './ActionChoice';
import { MapSection } from './MapSection';
import { BUTTON_GROUPS, effectiveMappings } from './padMaps';

interface ButtonMappingProps {
  stored: unknown;
  onChange(next: Record<string, string>): void;
}

export function ButtonMapping({ stored, onChange }: ButtonMappingProps) {
  const { t } = useTranslation();
  const mappings = effectiveMappings(stored);
  return (
    <MapSection
      id="controllers-mapping-title"
      title={t('settings:controllers.mapping.title')}
      description={t('settings:controllers.mapping.description')}
      resetLabel={t('settings:controllers.mapping.reset')}
      onReset={() => onChange(defaultControllerMappings())}
    >
      <div className="controllers-card-grid">
        {BUTTON_GROUPS.flatMap(([group, buttons]) =>
          buttons.map((button) => {
            const name = t(`settings:controllers.mapping.buttons.${button}`);
            return (
              <label key={button} className="controllers-card" data-button={button}>
                <small>{t(`settings:controllers.mapping.groups.${group}`)}</small>
                <strong>{name}</strong>
                <ActionChoice label={name} action={mappings[button]} onChange={(action) => onChange({ ...mappings, [button]: action })} />
              </label>
            );
          }),
        )}
      </div>
    </MapSection>
  );
}
