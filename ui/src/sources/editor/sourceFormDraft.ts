// The open source form's values, kept outside the screen: a refusal that
// sends the user to another settings tab (Security, to allow local network
// sources) must not cost them what they typed. Cleared on Save and Cancel.
import { create } from 'zustand';
import type { SourceForm } from './sourceForm';

export interface SourceFormDraft {
  /** The source being edited; null for a new one. */
  sourceId: string | null;
  form: SourceForm;
}

interface DraftState {
  draft: SourceFormDraft | null;
  keep(draft: SourceFormDraft): void;
  clear(): void;
}

export const useSourceFormDraft = create<DraftState>((set) => ({
  draft: null,
  keep: (draft) => set({ draft }),
  clear: () => set({ draft: null }),
}));

/** The draft of this form (the same source, or both new), if one is kept. */
export function draftFor(sourceId: string | null): SourceForm | null {
  const { draft } = useSourceFormDraft.getState();
  return draft !== null && draft.sourceId === sourceId ? draft.form : null;
}
