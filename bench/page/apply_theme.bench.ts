// The theme runtime runs after every settings change, most of which (a volume,
// the last channel) touch none of its inputs. With a large uploaded font in
// the settings, such a change must still cost next to nothing: a thousand of
// them in well under 20 ms.
import { bench, describe } from 'vitest';
import { settingsDefaults } from '../../ui/src/common/settings/defaults';
import { createThemeRuntime } from '../../ui/src/theme/applyTheme';

const FONT_BYTES = 20 * 1024 * 1024;
const CALLS = 1000;

describe('theme runtime', () => {
  const runtime = createThemeRuntime();
  const start = {
    ...settingsDefaults(),
    appFontFamily: 'custom',
    appCustomFontBase64: 'A'.repeat(FONT_BYTES),
    appCustomFontFormat: 'woff2',
  };
  // The store hands a new state object on every change, the font string in it
  // the very same value; the states are made ahead so only the runtime is timed.
  const changes = Array.from({ length: CALLS }, (_, i) => ({ ...start, showVolumePercent: i % 2 === 0 }));
  runtime.apply(start);

  bench(`${CALLS} unrelated settings changes with a 20 MB custom font`, () => {
    for (const settings of changes) runtime.apply(settings);
  });
});
