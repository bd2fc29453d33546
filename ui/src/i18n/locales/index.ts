// The translation tables present, by language code. A language's table is
// added here when its folder is; the language picker offers exactly these.
import type { Resource } from 'i18next';
import { en } from './en';

export const TABLES: Readonly<Record<string, Resource[string]>> = { en };
