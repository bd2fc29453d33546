// Imported first by the entry script: the translation instance must exist
// before the settings model is created, because the model reads its language.
import { i18nSetup } from './index';

i18nSetup();
