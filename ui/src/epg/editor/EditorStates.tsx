// The editors' loading and empty blocks, the same in every tab and grid.
export function EditorLoading({ text }: { text?: string }) {
  return (
    <div className="epg-editor-empty" role="status">
      <span className="guide-spinner" aria-hidden="true" />
      {text !== undefined && <p>{text}</p>}
    </div>
  );
}

export function EditorEmpty({ title, hint }: { title: string; hint?: string }) {
  return (
    <div className="epg-editor-empty">
      <p className="epg-editor-empty-title">{title}</p>
      {hint !== undefined && <p>{hint}</p>}
    </div>
  );
}

/** One choice of a pill group: pressed while it is the chosen one. */
export function EditorPill(props: { pressed: boolean; label: string; title?: string; disabled?: boolean; onClick(): void }) {
  return (
    <button type="button" className="epg-editor-pill" aria-pressed={props.pressed} title={props.title} disabled={props.disabled} onClick={props.onClick}>
      {props.label}
    </button>
  );
}
