// What the settings overlay gives the screen of each of its tabs. The screens
// come from their own features (the sources editor, security), so the
// contract lives here, below both the overlay and them.
import type { PlaylistSource } from '../../bridge/windowObjects';
import type { useModalDialog } from '../useModalDialog';
import type { OverlayValues } from './overlayValues';

/** Where the key that protects saved secrets is kept. */
export type SecretKeyHome = 'keyring' | 'key-file';

/** The overlay's copy of the settings and how a screen changes them. */
export interface OverlayState {
  values: OverlayValues;
  sources: PlaylistSource[];
  /** Where the key that protects saved secrets is kept; null until the desktop answers. */
  secretKeyHome: SecretKeyHome | null;
  change(key: string, value: unknown): void;
  changeInterfaceGroup(patch: Record<string, unknown>): void;
  reloadSources(): Promise<void>;
  /** The toast text of a setting a screen wrote itself and that did not reach the settings file. */
  notSavedText(key: string): string;
}

/** What a tab's screen is given. */
export interface SettingsScreenProps {
  overlay: OverlayState;
  pendingSubTab: string | null;
  /** Called by a screen that has acted on the sub-tab, so that the same one asked again acts again. */
  onSubTabShown(): void;
  editSourceId: string | null;
  modal: ReturnType<typeof useModalDialog>;
}
